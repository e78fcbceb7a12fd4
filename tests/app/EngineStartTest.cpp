// The program itself, its web engine's process killed while it starts: the player's failure
// report ("(#3001)") and an orderly end, never an abort or a blank window.

#include "tests/support/ChildProgram.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/GuiTest.h"

#include <gtest/gtest.h>

// After the test framework: X's headers define None and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The first web process the program started, or -1.
pid_t web_process_of(pid_t program) {
    const auto found = testsupport::WebProcesses(program);
    return found.empty() ? -1 : found.front();
}

// A shown top-level window titled title, or 0; with several, the smallest (a box over the
// main window of the same title).
Window find_window(Display* display, const char* title) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    long foundArea = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attrs{};
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attrs) && attrs.map_state == IsViewable &&
            XFetchName(display, children[i], &name) && name) {
            const long area = static_cast<long>(attrs.width) * attrs.height;
            if (std::string(name) == title && (!found || area < foundArea)) {
                found = children[i];
                foundArea = area;
            }
        }
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

// Closes a window as a window manager's close button would.
void close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

class EngineStartTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::string tmpl = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp/") +
                           "brennix-start-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        if (m_display)
            XCloseDisplay(m_display);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // The program's environment: its files in the test's folder.
    std::vector<std::pair<std::string, std::string>> ChildEnv() const {
        return {{"TMPDIR", m_dir.string() + "/"},
                {"XDG_STATE_HOME", (m_dir / "state").string()},
                {"NO_AT_BRIDGE", "1"}};
    }
    fs::path m_dir;
    Display* m_display = nullptr;
};

TEST_P(EngineStartTest, KilledWhileStartingGivesThePlayerFailureReport) {
    const int delayMs = GetParam();
    testsupport::CChildProgram app;
    ASSERT_TRUE(app.Start(BRENNIX_PROGRAM, {}, ChildEnv(), (m_dir / "output.txt").string()));
    pid_t web = -1;
    ASSERT_TRUE(
        wait_for([&] { return (web = web_process_of(app.Pid())) > 0; }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); // the case's moment
    ::kill(web, SIGKILL);

    // The report box, closed as a user would; then the program ends by itself.
    Window box = 0;
    const bool shown = wait_for([&] { return (box = find_window(m_display, "Error")) != 0; },
                                std::chrono::seconds(30));
    if (shown)
        close_window(m_display, box);
    int status = 0;
    const bool ended = app.WaitEnded(std::chrono::seconds(20), &status);
    EXPECT_TRUE(shown) << "no report box";
    EXPECT_TRUE(ended) << "the program went on after the report";
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);

    // The log names the player's failure.
    bool reported = false;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        if (entry.path().extension() != ".log")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            reported = reported || line.find(",OleCreate(),") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

// At once, and soon after. Later than that the movie may already have loaded on a quick
// machine, and the engine's end is then the running program's (EngineEndTest).
INSTANTIATE_TEST_SUITE_P(Moments, EngineStartTest, ::testing::Values(0, 100));

// Killed while the program runs: the user is told, the selection screens come back in a new
// engine process, and the program goes on (it then ends as asked).
TEST_F(EngineStartTest, KilledWhileRunningComesBackAndTheProgramGoesOn) {
    const fs::path ready = m_dir / "ready";
    testsupport::CChildProgram app;
    auto env = ChildEnv();
    env.emplace_back("BRENNIX_READY_FILE", ready.string());
    ASSERT_TRUE(app.Start(BRENNIX_PROGRAM, {}, env, (m_dir / "output.txt").string()));
    pid_t web = -1;
    const bool started = wait_for([&] { return fs::exists(ready); }, std::chrono::seconds(60)) &&
                         (web = web_process_of(app.Pid())) > 0;
    if (started)
        ::kill(web, SIGKILL);
    Window box = 0;
    const bool told =
        started && wait_for(
                       [&] {
                           box = find_window(m_display, "TARVOS-N series Model Selection System");
                           XWindowAttributes attrs{};
                           return box && XGetWindowAttributes(m_display, box, &attrs) &&
                                  attrs.width < 900;
                       },
                       std::chrono::seconds(20));
    if (told)
        close_window(m_display, box);
    pid_t again = -1;
    const bool back = told && wait_for(
                                  [&] {
                                      again = web_process_of(app.Pid());
                                      return again > 0 && again != web;
                                  },
                                  std::chrono::seconds(20));
    const bool alive = app.Running();
    EXPECT_TRUE(started);
    EXPECT_TRUE(told) << "no box";
    EXPECT_TRUE(back) << "no new engine process";
    EXPECT_TRUE(alive);
}
