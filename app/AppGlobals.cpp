/*
 * Finds the running executable's folder and, from it, where data and configuration are kept: the
 * system's folders for an installed copy, otherwise the program's own folder. ResolveAppDir's
 * result must be stored in g_strAppDir before either lookup is used.
 */
#include "app/AppGlobals.h"

#include "app/FileUtil.h"

#include "BuildInfo.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

std::string g_strAppDir;
std::string g_strUrlVersionCheck;
std::string g_strUrlDownLoad;

std::string ResolveAppDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // A failed read gives an empty folder.
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<std::size_t>(n));
    // readlink gives the target with links already resolved; realpath covers the folders.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return FolderOf(path);
}

namespace {

// Compares the resolved folder, so starting through a link to the installed program still counts
// as installed.
bool RunsInstalled() {
    return !g_strAppDir.empty() && g_strAppDir == BRENNIX_INSTALLED_PROGRAM_DIR;
}

} // namespace

std::string DataDir() {
    return RunsInstalled() ? BRENNIX_INSTALLED_DATA_DIR : g_strAppDir;
}

std::string ConfigDir() {
    return RunsInstalled() ? BRENNIX_INSTALLED_CONFIG_DIR : g_strAppDir;
}
