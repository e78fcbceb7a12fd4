// Files dragged onto the window for real: an X drag (XDND) from a drag source in another
// process, moved with the X test extension, onto the movie and onto the toolbar.

#include "tests/support/MainWindowFixture.h"

#include "data/CryptUtil.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <wx/filesys.h>
#include <wx/webview.h>

namespace fs = std::filesystem;

namespace {

// The drag source: its own process with a small window at (x, y).
class CDragSource {
public:
    CDragSource(const std::string& uri, int x, int y) : m_x(x), m_y(y) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            const std::string sx = std::to_string(x), sy = std::to_string(y);
            ::execl(BRENNIX_DND_SOURCE, "dnd_source", uri.c_str(), sx.c_str(), sy.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = fds[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~CDragSource() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    // Waits (running the window's events) for a line from the source.
    std::string WaitLine(int timeoutMs = 10000) {
        std::string line;
        PumpUntil(
            [&] {
                char c;
                while (::read(m_out, &c, 1) == 1) {
                    if (c == '\n') {
                        line = m_pending;
                        m_pending.clear();
                        return true;
                    }
                    m_pending += c;
                }
                return false;
            },
            timeoutMs);
        return line;
    }
    wxPoint Grip() const { return {m_x + 80, m_y + 60}; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_x, m_y;
    std::string m_pending;
};

// The pointer moved and pressed through the X test extension, as a user's hand would.
void move_to(Display* display, wxPoint at) {
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XFlush(display);
}

// At a hand's pace: the source and the target tell each other where the drag is and what the
// target would take through their own messages, which nothing here sees; the pauses are the
// stimulus, every arrival is awaited.
void drag(Display* display, wxPoint from, wxPoint to) {
    move_to(display, from);
    PumpUntil([&] { return wxGetMousePosition() == from; }, 3000);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    WaitLeftButton(true);
    constexpr int kSteps = 25;
    for (int i = 1; i <= kSteps; ++i) {
        const wxPoint at = from + (to - from) * i / kSteps;
        move_to(display, at);
        PumpUntil([&] { return wxGetMousePosition() == at; }, 3000);
        PumpFor(40);
    }
    PumpFor(200);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

std::string uri_of(const fs::path& path) {
    return wxFileSystem::FileNameToURL(wxFileName(path.string())).utf8_string();
}

} // namespace

class DropTest : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        m_display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    }
    // Drags the file from a source beside the window to a point of the window; what the
    // source was told.
    std::string DragOnto(const fs::path& file, wxPoint target) {
        CDragSource source(uri_of(file), 1060, 800);
        if (source.WaitLine() != "ready")
            return "<no source>";
        PumpFor(200);
        drag(m_display, source.Grip(), target);
        return source.WaitLine();
    }
    Display* m_display = nullptr;
};

TEST_F(DropTest, ADataFileDroppedOnTheMovieOrTheToolbarOpensAndAnythingElseIsRefused) {
    Start();
    MakeReady();
    const fs::path data = m_dir / "dropped.nsr";
    const std::string text = "XML_PARA_VER dropped";
    CCryptUtil crypt;
    ASSERT_EQ(crypt.CreateDataFile(data.string(), static_cast<uint32_t>(text.size()),
                                   reinterpret_cast<const uint8_t*>(text.data())),
              1);
    const fs::path other = m_dir / "notes.txt";
    std::ofstream(other) << "not a data file";

    const wxRect movie = m_dlg->GetPlayer().GetView()->GetScreenRect();
    const wxRect tools = ToolBarOf(m_dlg)->GetScreenRect();
    const struct {
        const char* where;
        wxPoint at;
    } places[] = {
        {"movie", movie.GetPosition() + wxPoint(movie.width / 2, movie.height / 2)},
        {"toolbar", tools.GetPosition() + wxPoint(tools.width - 40, tools.height / 2)},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        SetVar("test.loaded", "");
        CDialogScript script;
        // Refused: the source hears so, and nothing is opened.
        EXPECT_EQ(DragOnto(other, place.at), "refused");
        Settle();
        EXPECT_EQ(Var("test.loaded"), "");
        EXPECT_EQ(Doc().GetFilePath(), place.where == std::string("movie") ? "" : data.string());

        // A data file opens as File > Open would (no changes here, so no question).
        SetVar("test.answer", "");
        EXPECT_EQ(DragOnto(data, place.at), "accepted");
        EXPECT_TRUE(PumpUntil([&] { return Var("test.loaded") == text; }));
        EXPECT_TRUE(PumpUntil([&] { return Doc().GetFilePath() == data.string(); }));
        EXPECT_TRUE(script.Unexpected().empty());
    }
}

TEST_F(DropTest, UnsavedChangesAreAskedAboutBeforeADroppedFileOpens) {
    Start();
    MakeReady();
    const fs::path data = m_dir / "next.nsr";
    const std::string text = "XML_PARA_VER next";
    CCryptUtil crypt;
    ASSERT_EQ(crypt.CreateDataFile(data.string(), static_cast<uint32_t>(text.size()),
                                   reinterpret_cast<const uint8_t*>(text.data())),
              1);
    SetVar("test.answer", "XML_PARA_VER unsaved");
    std::string question;
    CDialogScript script;
    script.Add(CDialogScript::Message(wxID_CANCEL, &question));
    const wxRect movie = m_dlg->GetPlayer().GetView()->GetScreenRect();
    EXPECT_EQ(DragOnto(data, movie.GetPosition() + wxPoint(300, 300)), "accepted");
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    EXPECT_NE(question.find("has changed"), std::string::npos) << question;
    Settle();
    EXPECT_EQ(Var("test.loaded"), "") << "cancelled: the selection stays";
    EXPECT_EQ(Doc().GetFilePath(), "");
}
