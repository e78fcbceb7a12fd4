/*
 * Checks CRecoveryCopy end to end: where its folder goes by default, how a write makes private
 * folders and a private, enciphered copy that each later write replaces, and how Remove clears it.
 * Orphan finding rests on each instance's lock: copies whose instance let its lock go without
 * removing them are offered once, held while offered, and cleared with Discard. A folder that
 * cannot be made fails the write with a message naming it. The fixture gives each test a temporary
 * root with the copy folder two levels below it, so the modes of both levels can be checked.
 */
#include "app/RecoveryCopy.h"
#include "data/CryptUtil.h"
#include "tests/support/DataFileText.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    // Keeps only the permission bits; a failed stat gives 0, so a missing path fails any mode
    // check.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class RecoveryCopyTest : public ::testing::Test {
protected:
    CTempDir m_tmp;
    // The copy folder sits two levels down so the test sees that both levels are made 0700.
    fs::path m_root = m_tmp.Path(), m_dir = m_root / "state" / "brennix";
};

} // namespace

TEST(RecoveryCopyDir, FollowsXdgStateHomeOrFallsBackToHome) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string keep = savedState ? savedState : "";
    // Only an absolute XDG_STATE_HOME is used; relative, empty and unset all fall back to
    // HOME/.local/state.
    const struct {
        const char* state; // nullptr: unset
        std::string expected;
    } cases[] = {
        {"/x/state", "/x/state/brennix/"},
        {"relative/state", std::string(std::getenv("HOME")) + "/.local/state/brennix/"},
        {"", std::string(std::getenv("HOME")) + "/.local/state/brennix/"},
        {nullptr, std::string(std::getenv("HOME")) + "/.local/state/brennix/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state ? c.state : "(unset)");
        if (c.state)
            ::setenv("XDG_STATE_HOME", c.state, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(CRecoveryCopy::DefaultDir(), c.expected);
    }
    // Restores the variable as it was, so later tests see the same environment.
    if (savedState)
        ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

TEST_F(RecoveryCopyTest, ACopyIsPrivateEncipheredAndReplacedAsAWhole) {
    CRecoveryCopy copy(m_dir.string());
    EXPECT_FALSE(fs::exists(m_dir)) << "nothing is made before there is something to keep";
    ASSERT_TRUE(copy.Write("/home/u/a.nsr", "XML_PARA_VER first")) << copy.GetLastError();
    // The second write replaces the first, so only "second" may be read back.
    ASSERT_TRUE(copy.Write("/home/u/b.nsr", "XML_PARA_VER second")) << copy.GetLastError();
    const std::string path = copy.GetCopyPath();
    EXPECT_EQ(fs::path(path).parent_path(), m_dir);
    EXPECT_EQ(mode_of(m_dir), 0700u);
    EXPECT_EQ(mode_of(m_root / "state"), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(read_plain(path), "XML_PARA_VER second");
    // Only this instance's files, and no temporary ones left beside them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir))
        names.push_back(entry.path().extension().string());
    std::sort(names.begin(), names.end());
    // Exactly these three entries: anything more would be a leftover temporary file or a copy from
    // earlier writes.
    EXPECT_EQ(names, (std::vector<std::string>{".lock", ".name", ".nsr"}));

    copy.Remove();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(copy.GetCopyPath(), "");
}

TEST_F(RecoveryCopyTest, OnlyCopiesOfInstancesThatAreGoneAreFound) {
    const std::time_t before = std::time(nullptr);
    auto running = std::make_unique<CRecoveryCopy>(m_dir.string());
    // An empty document path is still written; this instance keeps its lock, so its copy is never
    // an orphan.
    ASSERT_TRUE(running->Write("", "XML_PARA_VER running"));
    auto gone = std::make_unique<CRecoveryCopy>(m_dir.string());
    ASSERT_TRUE(gone->Write("/home/u/gone.nsr", "XML_PARA_VER gone"));
    auto cleanedUp = std::make_unique<CRecoveryCopy>(m_dir.string());
    ASSERT_TRUE(cleanedUp->Write("/home/u/saved.nsr", "XML_PARA_VER saved"));
    // Removed before its lock goes, so nothing of it is left to find.
    cleanedUp->Remove();
    // Its lock is let go without the copy removed: as when the instance is killed.
    gone.reset();
    cleanedUp.reset();

    CRecoveryCopy next(m_dir.string());
    const auto found = next.TakeOrphans();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].strDocPath, "/home/u/gone.nsr");
    EXPECT_GE(found[0].when, before);
    EXPECT_LE(found[0].when, std::time(nullptr));
    EXPECT_EQ(next.Read(found[0]).value_or("<none>"), "XML_PARA_VER gone");

    // Held while it is offered: a third instance starting meanwhile does not offer it too.
    CRecoveryCopy third(m_dir.string());
    // The copy is taken by next, so a later instance finds nothing.
    EXPECT_TRUE(third.TakeOrphans().empty());

    next.Discard(found[0]);
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir))
        ++left;
    // 3 = the running instance's .lock, .name and .nsr.
    EXPECT_EQ(left, 3u) << "the running instance's files only";
}

TEST_F(RecoveryCopyTest, AFolderThatCannotBeMadeFailsTheWriteWithItsReason) {
    // A plain file where a folder must go makes the folder impossible to create.
    std::ofstream(m_root / "state") << "a file where the folder should be";
    CRecoveryCopy copy(m_dir.string());
    EXPECT_FALSE(copy.Write("", "XML_PARA_VER x"));
    EXPECT_NE(copy.GetLastError().find(m_dir.string()), std::string::npos) << copy.GetLastError();
    EXPECT_EQ(copy.GetCopyPath(), "");
}
