#pragma once

#include <string>

// Folder of the executable (symbolic links resolved), with a trailing '/'.
extern std::string g_strAppDir;
// Addresses taken from the information file by the latest server check.
extern std::string g_strUrlVersionCheck;
extern std::string g_strUrlDownLoad;

// Resolves the folder of the running executable through /proc/self/exe.
std::string ResolveAppDir();

// Folders of the movie and of the information file, with a trailing '/'. Run from where it is
// installed, the program finds them where the system keeps data and configuration; run from
// anywhere else (a build tree), beside itself in g_strAppDir.
std::string DataDir();
std::string ConfigDir();
