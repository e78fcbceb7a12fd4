#pragma once

// A program a test starts as a user would: its output goes to a file, and it is killed and
// reaped however the test ends, so that it never outlives the test holding the test
// runner's output open.

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

class CChildProgram {
public:
    CChildProgram() = default;
    CChildProgram(const CChildProgram&) = delete;
    CChildProgram& operator=(const CChildProgram&) = delete;
    ~CChildProgram() { Kill(); }

    // Starts path with args, this process's environment with env laid over it, its output
    // (both streams) appended to outPath.
    bool Start(const std::string& path, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& outPath) {
        // Everything the child needs is made before the fork: after it, only calls that are
        // safe in a copy of a process with threads.
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            const std::string name(*e, eq ? static_cast<std::size_t>(eq - *e) : std::strlen(*e));
            bool replaced = false;
            for (const auto& [n, v] : env)
                replaced = replaced || n == name;
            if (!replaced)
                envText.emplace_back(*e);
        }
        for (const auto& [n, v] : env)
            envText.push_back(n + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string arg0 = path;
        argv.push_back(arg0.data());
        std::vector<std::string> argText(args);
        for (auto& a : argText)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(path.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        return m_pid > 0;
    }

    pid_t Pid() const { return m_pid; }

    // Whether it ended within bound; its wait status then in *status.
    bool WaitEnded(std::chrono::milliseconds bound, int* status = nullptr) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (m_pid <= 0)
                return true;
            int st = 0;
            if (::waitpid(m_pid, &st, WNOHANG) == m_pid) {
                m_pid = -1;
                if (status)
                    *status = st;
                return true;
            }
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool Running() { return !WaitEnded(std::chrono::milliseconds(0)); }

    void Kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

} // namespace testsupport
