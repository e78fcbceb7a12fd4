/*
 * Checks two text helpers: IsWebAddress accepts only http and https, in any case, with something
 * after "//", and StartsWithNoCase folds case for ASCII letters only.
 */
#include "app/TextUtil.h"

#include <gtest/gtest.h>

TEST(TextUtilTest, WebAddressesAreHttpAndHttpsWithSomethingAfterTheScheme) {
    struct Case {
        const char* url;
        bool web;
    };
    // Rejected: a scheme with nothing after it, a scheme without "//", other schemes and a leading
    // space.
    const Case cases[] = {
        {"http://example.invalid/", true},
        {"https://example.invalid/dl/setup.msi", true},
        {"HTTPS://EXAMPLE.INVALID/", true},
        {"hTtP://x", true},
        {"http://", false},
        {"https://", false},
        {"http:example.invalid", false},
        {"file:///etc/passwd", false},
        {"ftp://example.invalid/", false},
        {"javascript:alert(1)", false},
        {" http://example.invalid/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.url), c.web) << c.url;
}

TEST(TextUtilTest, PrefixComparesAsciiLettersWithoutCase) {
    EXPECT_TRUE(StartsWithNoCase("FILE:///tmp/x", "file:"));
    EXPECT_TRUE(StartsWithNoCase("file:", "FILE:"));
    // An empty prefix matches any text.
    EXPECT_TRUE(StartsWithNoCase("anything", ""));
    // A text shorter than the prefix never matches.
    EXPECT_FALSE(StartsWithNoCase("fil", "file:"));
    EXPECT_FALSE(StartsWithNoCase("fxle:", "file:"));
    // Bytes outside ASCII are compared as they are.
    EXPECT_FALSE(StartsWithNoCase("\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"));
}
