// Texts at the window boundary: whatever bytes a name holds, the user sees something readable.

#include "app/UiText.h"

#include <gtest/gtest.h>

TEST(UiTextTest, TextsThatAreNotUtf8AreShownEscapedNeverEmpty) {
    const struct {
        std::string in;
        std::string shown; // as UTF-8
    } cases[] = {
        {"", ""},
        {"untitled.nsr", "untitled.nsr"},
        {"/home/u/選択.nsr", "/home/u/選択.nsr"},
        {"/tmp/caf\xE9.nsr", "/tmp/caf\\xE9.nsr"},
        {"The content in the /tmp/\xFF.nsr file has changed. \nDo you want to save the changes ?",
         "The content in the /tmp/\\xFF.nsr file has changed. \nDo you want to save the changes ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FromUtf8(c.in).utf8_string(), c.shown);
    }
    EXPECT_EQ(FromUtf8Lines("a\r\n\xE9").utf8_string(), "a\n\\xE9");
}

// A file name from another system (Latin-1 bytes, say) goes to a file dialog and comes back
// as the same bytes, and a UTF-8 one as itself.
TEST(UiTextTest, PathsCrossTheWindowBoundaryAsTheirBytes) {
    for (const std::string path : {"/tmp/caf\xe9.nsr", "/tmp/\xe6\x97\xa5\xe6\x9c\xac.nsr",
                                   "/tmp/plain.nsr", "/tmp/a\xff\xfe\x80" "b.nsr"}) {
        const wxString shown = FromPath(path);
        EXPECT_FALSE(shown.empty()) << path;
        EXPECT_EQ(ToPath(shown), path);
    }
}
