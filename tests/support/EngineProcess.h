#pragma once

// The web engine's own processes, started by this process: found as its children, so that a
// test can end one from outside as a crash would.

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Children of parent (this process unless named) whose command name starts with prefix (the
// kernel keeps 15 characters of it: "WebKitWebProces").
inline std::vector<pid_t> ChildProcesses(const std::string& prefix, pid_t parent = ::getpid()) {
    std::vector<pid_t> found;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc.get())) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || state == 'Z')
            continue;
        if (ppid == parent && comm.compare(0, prefix.size(), prefix) == 0)
            found.push_back(pid);
    }
    return found;
}

inline std::vector<pid_t> WebProcesses(pid_t parent = ::getpid()) {
    return ChildProcesses("WebKitWebProces", parent);
}

} // namespace testsupport
