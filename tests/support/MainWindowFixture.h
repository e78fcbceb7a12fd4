#pragma once

// A main window on the scripted test movie, in a folder of its own.

#include "app/AppGlobals.h"
#include "app/BrennixDlg.h"
#include "bridge/MovieContract.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDesktop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

// The window's toolbar (a child placed by the window itself, not the frame's own toolbar).
inline wxToolBar* ToolBarOf(wxWindow* pWindow) {
    for (wxWindow* child : pWindow->GetChildren())
        if (auto* bar = wxDynamicCast(child, wxToolBar))
            return bar;
    return nullptr;
}

// The commands are enabled when the File and Help menus are (the toolbar follows them).
inline bool CommandsEnabled(wxFrame* pWindow) {
    wxMenuBar* bar = pWindow->GetMenuBar();
    return bar && bar->IsEnabledTop(0) && bar->IsEnabledTop(1);
}

class CMainWindowTest : public ::testing::Test {
protected:
    static constexpr const char* kLoadFlag = "_level0.M_bLoadEndFlg";

    void SetUp() override {
        m_dir = m_tmp.Path();
        std::filesystem::copy_file(BRENNIX_SOURCE_DIR "/tests/support/test_movie.html",
                                   m_dir / "Brennix.html");
        WriteInfo("<dataroot><VERSION_INFO><VERSION>1.2.0</VERSION>"
                  "<COPYRIGHT>Copyright test</COPYRIGHT></VERSION_INFO></dataroot>");
        g_strAppDir = m_dir.string() + "/";
        // Recovery copies go to the case's own folder, never to the user's.
        ::setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
        // A relative path (a file dialog answered without a folder) lands in the case's own
        // folder, also when the test is started by hand from the source tree.
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        ClearTodaysLog();
    }

    void TearDown() override {
        if (m_ref) {
            m_ref->Destroy();
            PumpUntil([&] { return !m_ref; });
        }
        g_strAppDir.clear();
        std::error_code ec;
        std::filesystem::current_path(m_previousDir, ec);
    }

    void WriteInfo(const std::string& xml) { std::ofstream(m_dir / "n_info.xml") << xml; }

    // Creates the window; waits until the test movie runs (not until it says it has loaded).
    void Start(const std::vector<std::string>& args = {}, bool waitForMovie = true) {
        m_dlg = new CBrennixDlg;
        m_ref = m_dlg;
        ASSERT_TRUE(m_dlg->Create(args));
        // Sees every data answer of the movie after the window has handled it.
        m_nMovieAnswers = 0;
        m_nLoadResults = 0;
        m_loadPendingAtAnswer.clear();
        auto [onFSCommand, onFlashCall] = m_dlg->GetPlayer().GetEventHandlers();
        m_dlg->GetPlayer().SetEventHandlers(
            [this, onFSCommand](const std::string& command, const std::string& args) {
                m_loadPendingAtAnswer.push_back(Doc().IsLoadPending());
                onFSCommand(command, args);
                ++m_nMovieAnswers;
            },
            [this, onFlashCall](const std::string& request) {
                onFlashCall(request);
                if (request.find("\"loadResult\"") != std::string::npos)
                    ++m_nLoadResults;
            });
        if (waitForMovie) {
            ASSERT_TRUE(PumpUntil([&] { return Var("test.started") == "1"; }, 20000));
        }
    }

    // Reads a movie variable once no other call is running.
    std::string Var(const std::string& name) {
        PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
        return m_dlg->GetPlayer().GetVariable(name);
    }
    void SetVar(const std::string& name, const std::string& value) {
        PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
        m_dlg->GetPlayer().SetVariable(name, value);
    }
    // Breaks the movie's side of the bridge: every later host call fails. Its watchers run
    // after the call that set the value has returned, so the break is awaited.
    void BreakMovie() {
        SetVar("test.break", "1");
        ASSERT_TRUE(PumpUntil([&] { return Var("test.broken") == "1"; }));
    }
    // Hands the movie a text to load, as Open does, and waits for its verdict.
    void LoadIntoMovie(const std::string& text) {
        const int before = m_nLoadResults;
        SetVar(movie_contract::kVarLoad, text);
        ASSERT_TRUE(PumpUntil([&] { return m_nLoadResults > before; }));
    }
    // Makes one round trip to the movie and lets the window handle what the movie sent
    // before its reply: whatever the movie did in answer to an earlier request, in the task
    // that handled it, has then arrived.
    void RoundTrip() {
        Var("test.started");
        PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy() && !wxTheApp->HasPendingEvents(); });
    }
    // The same behind the movie's handlers of the variables set so far (they run after the
    // host's call has returned, in order): the test movies echo test.settle as test.settled.
    // A check that nothing happened then cannot pass merely by being early.
    void Settle() {
        const std::string mark = std::to_string(++m_nSettles);
        SetVar("test.settle", mark);
        EXPECT_TRUE(PumpUntil([&] { return Var("test.settled") == mark; }));
        RoundTrip();
    }
    // Lets the movie report that it has loaded, and waits for the commands.
    void MakeReady() {
        SetVar(kLoadFlag, "true");
        ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }));
    }
    // Opens path as the window's document, as a real Open that the movie takes.
    void OpenAsDocument(const std::string& path) {
        ASSERT_EQ(Doc()._LoadFromFile(path), 0);
        ASSERT_TRUE(PumpUntil([&] { return !Doc().IsLoadPending(); }));
        ASSERT_EQ(Doc().GetFilePath(), path);
        SetVar("test.loaded", "");
    }
    CBrennixDoc& Doc() { return m_dlg->GetDocument(); }
    // How often the window has read the movie's load flag so far (the test movie counts).
    int FlagReads() { return std::stoi("0" + Var("test.flagReads")); }
    // Waits until the window has read the load flag n more times. Between two looks the loop
    // runs a poll interval, so that the reads are the poll's own and not crowded out by looks.
    bool WaitFlagReads(int n) {
        const int from = FlagReads();
        return PumpUntil([&] {
            PumpTicks(CBrennixDlg::kLoadPollMs, 1);
            return FlagReads() - from >= n;
        });
    }
    bool Closed() const { return !m_ref; }

    CTempDir m_tmp;
    std::filesystem::path m_dir;
    std::filesystem::path m_previousDir;
    CBrennixDlg* m_dlg = nullptr;
    // Data answers of the movie the window has handled.
    int m_nMovieAnswers = 0;
    // loadResult calls of the movie the window has handled.
    int m_nLoadResults = 0;
    int m_nSettles = 0;
    // For each data answer: whether an opened file still awaited the movie's verdict.
    std::vector<bool> m_loadPendingAtAnswer;
    wxWeakRef<CBrennixDlg> m_ref;
    // The desktop the window sees: what it opened, and the network state it is told.
    CTestDesktopScope m_desktop;
    std::vector<std::string>& m_opened = m_desktop->m_opened;
};
