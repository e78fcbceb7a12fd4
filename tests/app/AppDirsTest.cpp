// Where the program finds its movie and its information file: installed, where Debian keeps
// data and configuration; run from a build tree, beside itself.

#include "app/AppGlobals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPrefix = BRENNIX_TEST_PREFIX;
// Configuration of a program under /usr lives in /etc, anywhere else under the prefix.
const std::string kEtc = kPrefix == "/usr" ? "/etc" : kPrefix + "/etc";

struct SCase {
    const char* what;
    std::string appDir;
    std::string dataDir;
    std::string configDir;
};

} // namespace

TEST(AppDirs, InstalledProgramReadsTheSystemFoldersAnyOtherItsOwn) {
    const std::string saved = g_strAppDir;
    const SCase cases[] = {
        {"installed", kPrefix + "/lib/brennix/", kPrefix + "/share/brennix/", kEtc + "/brennix/"},
        {"a build tree", "/home/u/brennix/build/bin/", "/home/u/brennix/build/bin/",
         "/home/u/brennix/build/bin/"},
        {"a copy of the installed folder", "/tmp" + kPrefix + "/lib/brennix/",
         "/tmp" + kPrefix + "/lib/brennix/", "/tmp" + kPrefix + "/lib/brennix/"},
        {"unknown", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_strAppDir = c.appDir;
        EXPECT_EQ(DataDir(), c.dataDir);
        EXPECT_EQ(ConfigDir(), c.configDir);
    }
    g_strAppDir = saved;
}
