#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// What a piece of work run in a child process said, or kHung when it did not end in time
// (it is then killed). Lets a test show that something returns at once instead of blocking
// the test run forever.
constexpr const char* kHung = "<hung>";

inline std::string RunBounded(const std::function<std::string()>& work,
                              std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "<no fork>";
    if (pid == 0) {
        ::close(fds[0]);
        const std::string said = work();
        for (std::size_t off = 0; off < said.size();) {
            const ssize_t n = ::write(fds[1], said.data() + off, said.size() - off);
            if (n <= 0)
                break;
            off += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool hung = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            hung = true;
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (hung)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return hung ? kHung : said;
}

} // namespace testsupport
