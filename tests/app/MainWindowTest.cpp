#include "tests/support/MainWindowFixture.h"

#include "app/ErrorLog.h"
#include "app/Resource.h"
#include "dialogs/AboutDlg.h"

#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <glib.h>
#include <gtk/gtk.h>

namespace {

bool tools_enabled(CBrennixDlg* dlg, bool expected) {
    for (int id : {ID_TOOL_FILE_NEW, ID_TOOL_FILE_OPEN, ID_TOOL_FILE_SAVE, ID_TOOL_FILE_SAVEAS})
        if (ToolBarOf(dlg)->GetToolEnabled(WxCommandId(id)) != expected)
            return false;
    return true;
}

void send_command(CBrennixDlg* dlg, int id) {
    wxCommandEvent event(wxEVT_MENU, WxCommandId(id));
    event.SetEventObject(dlg);
    dlg->ProcessWindowEvent(event);
}

} // namespace

using MainWindowTest = CMainWindowTest;

TEST_F(MainWindowTest, CommandsStayGreyedUntilTheLoadFlagReadsExactlyTrue) {
    Start();
    EXPECT_FALSE(CommandsEnabled(m_dlg));
    EXPECT_FALSE(m_dlg->GetMenuBar()->IsEnabledTop(0));
    EXPECT_FALSE(m_dlg->GetMenuBar()->IsEnabledTop(1));
    EXPECT_TRUE(tools_enabled(m_dlg, false));

    for (const char* almost : {"", "True", "1", "true ", "TRUE"}) {
        SCOPED_TRACE(almost);
        SetVar(kLoadFlag, almost);
        EXPECT_TRUE(WaitFlagReads(2)) << "the poll has stopped";
        EXPECT_FALSE(CommandsEnabled(m_dlg));
    }

    SetVar(kLoadFlag, "true");
    ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }));
    // The poll ends with the commands enabled.
    const int reads = FlagReads();
    ASSERT_TRUE(PumpTicks(CBrennixDlg::kLoadPollMs, 4));
    EXPECT_EQ(FlagReads(), reads);
    EXPECT_TRUE(m_dlg->GetMenuBar()->IsEnabledTop(0));
    EXPECT_TRUE(m_dlg->GetMenuBar()->IsEnabledTop(1));
    EXPECT_TRUE(tools_enabled(m_dlg, true));
}

// The page announces the flag as the movie sets it: the commands follow at once, by the same
// rule as the poll (exactly "true"), though a read of the flag would still find nothing.
TEST_F(MainWindowTest, TheLoadFlagAnnouncedByThePageEnablesTheCommands) {
    Start();
    for (const char* almost : {"True", "1", "true "}) {
        SCOPED_TRACE(almost);
        SetVar("test.announce", almost);
        Settle();
        EXPECT_FALSE(CommandsEnabled(m_dlg));
    }
    SetVar("test.announce", "true");
    ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }, 3000));
    EXPECT_EQ(Var(kLoadFlag), "");
}

TEST_F(MainWindowTest, WindowAndPlayerGeometry) {
    Start();
    const int th = ToolBarOf(m_dlg)->GetSize().GetHeight();
    EXPECT_GT(th, 15);
    EXPECT_EQ(m_dlg->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(m_dlg->GetSize(), wxSize(1014, th + 661));
    wxWebView* view = m_dlg->GetPlayer().GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetId(), IDC_SWF);
    EXPECT_EQ(view->GetPosition(), wxPoint(4, th + 4));
    EXPECT_EQ(view->GetSize(), wxSize(1000, 600));
    EXPECT_EQ(ToolBarOf(m_dlg)->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(m_dlg->GetTitle(), "TARVOS-N series Model Selection System");
    // Fixed size: the window cannot be resized.
    EXPECT_EQ(m_dlg->GetMinSize(), m_dlg->GetMaxSize());
    EXPECT_FALSE(m_dlg->HasFlag(wxRESIZE_BORDER));
}

TEST_F(MainWindowTest, MenuAndToolbarTextsAndTips) {
    Start();
    wxMenuBar* bar = m_dlg->GetMenuBar();
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Help");
    const struct {
        int id;
        const char* label;
    } items[] = {{ID_MENU_FILE_NEW, "New\tCtrl+N"},
                 {ID_MENU_FILE_OPEN, "Open...\tCtrl+O"},
                 {ID_MENU_FILE_SAVE, "Save\tCtrl+S"},
                 {ID_MENU_FILE_SAVEAS, "Save As..."},
                 {ID_MENU_EXIT, "Exit"},
                 {ID_MENU_ABOUT, "Version Information"}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.label);
        ASSERT_NE(bar->FindItem(WxCommandId(item.id)), nullptr);
        EXPECT_EQ(bar->FindItem(WxCommandId(item.id))->GetItemLabel(), item.label);
    }
    const struct {
        int id;
        const char* text;
        const char* tip;
    } tools[] = {{ID_TOOL_FILE_NEW, "New", "New"},
                 {ID_TOOL_FILE_OPEN, "Open", "Open"},
                 {ID_TOOL_FILE_SAVE, "Save", "Save"},
                 {ID_TOOL_FILE_SAVEAS, "Save As", "名前を付けて保存"}};
    for (int pos = 0; pos < 4; ++pos) {
        const wxToolBarToolBase* tool = ToolBarOf(m_dlg)->GetToolByPos(pos);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetId(), WxCommandId(tools[pos].id));
        EXPECT_EQ(tool->GetLabel(), tools[pos].text);
        EXPECT_EQ(tool->GetShortHelp().utf8_string(), tools[pos].tip);
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(16, 15));
    }
}

TEST_F(MainWindowTest, RefusedMovieCallInACommandIsReportedUnderItsLabel) {
    Start();
    MakeReady();
    BreakMovie();

    const struct {
        int id;
        const char* label;
    } commands[] = {{ID_MENU_FILE_NEW, "CBrennixDlg::OnMenuFileNew()"},
                    {ID_TOOL_FILE_NEW, "CBrennixDlg::OnToolFileNew()"},
                    {ID_MENU_FILE_SAVE, "CBrennixDlg::OnMenuFileSave()"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.label);
        ClearTodaysLog();
        std::string text, caption;
        wxTEST_DIALOG(send_command(m_dlg, c.id), CExpectMessage(wxID_OK, &text, &caption));
        EXPECT_EQ(text, "Processing cannot be continued.(#10001)");
        EXPECT_EQ(caption, "Error");
        const auto lines = ReadTodaysLogLines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string columns = std::string(",") + c.label + "," + c.label + ",";
        EXPECT_NE(lines[0].find(columns), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("the movie refuses the call"), std::string::npos) << lines[0];
        // The window goes on, and the pending action recorded before the failure stays.
        EXPECT_FALSE(Closed());
    }
    EXPECT_EQ(m_dlg->GetDocument().GetPendingAction(), PENDING_SAVE);
}

TEST_F(MainWindowTest, EnterAndEscapeReachTheMovieAndLeaveTheWindowOpen) {
    Start();
    MakeReady();
    m_dlg->Raise();
    wxUIActionSimulator sim;
    // Without a window manager nothing activates the window: click into the movie until its
    // page has the keyboard.
    wxWebView* view = m_dlg->GetPlayer().GetView();
    ASSERT_TRUE(PumpUntil(
        [&] {
            sim.MouseMove(view->GetScreenRect().GetPosition() + wxPoint(500, 580));
            sim.MouseClick();
            view->SetFocus();
            return PumpUntil(
                [&] {
                    return m_dlg->GetPlayer().CallFunction(CBrennixDlg::_CreateInvokeXml(
                               "hasFocus", "")) == "<string>true</string>";
                },
                300);
        },
        5000));
    std::string typed;
    for (auto [key, name] : {std::pair{WXK_RETURN, "Enter"}, std::pair{WXK_ESCAPE, "Escape"},
                             std::pair{WXK_RETURN, "Enter"}}) {
        sim.Char(key);
        typed += std::string(name) + ",";
        EXPECT_TRUE(PumpUntil([&] { return Var("test.keys") == typed; }, 3000)) << Var("test.keys");
    }
    EXPECT_TRUE(PumpUntil([&] { return Var("test.keys") == "Enter,Escape,Enter,"; }, 3000))
        << Var("test.keys");
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(m_dlg->IsShown());
    EXPECT_EQ(m_dlg->GetDocument().GetPendingAction(), PENDING_NONE);
}

TEST_F(MainWindowTest, NoScriptCallStartsWhileAnotherRuns) {
    Start();
    // The load flag is already "true" when a slow call starts: the poll ticks during the
    // call's nested event loop must neither run a call of their own nor take its result.
    m_dlg->GetPlayer().SetVariable(kLoadFlag, "true");
    EXPECT_FALSE(CommandsEnabled(m_dlg));
    bool refusedWhileBusy = false;
    wxTimer probe;
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!m_dlg->GetPlayer().IsBusy())
            return;
        try {
            m_dlg->GetPlayer().GetVariable(kLoadFlag);
        } catch (const CMovieCallError&) {
            refusedWhileBusy = true;
        }
    });
    probe.Start(20);
    const std::string result =
        m_dlg->GetPlayer().CallFunction(CBrennixDlg::_CreateInvokeXml("slowEcho", "echo"));
    probe.Stop();
    EXPECT_EQ(result, "<string>echo</string>");
    EXPECT_TRUE(refusedWhileBusy);
    // The poll picks the flag up once the call is over.
    EXPECT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }));
}

TEST_F(MainWindowTest, MissingInformationFileFailsStartUpButKeepsTheWindow) {
    std::filesystem::remove(m_dir / "n_info.xml");
    std::string text;
    wxTEST_DIALOG(Start({}, false), CExpectMessage(wxID_OK, &text));
    EXPECT_EQ(text, "Processing cannot be continued.(#1006)");
    EXPECT_TRUE(m_dlg->HasFatalError());
    // Built as far as it got: commands never greyed, no poll.
    EXPECT_TRUE(CommandsEnabled(m_dlg));
    const int reads = FlagReads();
    ASSERT_TRUE(PumpTicks(CBrennixDlg::kLoadPollMs, 4));
    EXPECT_EQ(FlagReads(), reads) << "a poll runs";
    EXPECT_TRUE(m_dlg->IsShown());
    bool found = false;
    for (const auto& line : ReadTodaysLogLines())
        found = found || line.find(",CBrennixDlg::OnInitDialog(),_GetXmlInf(),Processing cannot "
                                   "be continued.(#1006)") != std::string::npos;
    EXPECT_TRUE(found);

    // Closing now ends the program at once, without asking the movie.
    m_dlg->Close();
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 3000));
}

TEST_F(MainWindowTest, ClosingWhileLoadingStopsThePollAndEndsWhenTheMovieAnswers) {
    Start();
    SetVar("test.answer", ""); // nothing to save
    m_dlg->Close();
    ASSERT_TRUE(PumpUntil([&] { return Closed(); }, 5000));
}

TEST_F(MainWindowTest, ClosingWhileLoadingWithAMovieThatNeverAnswersLeavesTheExitPending) {
    Start();
    SetVar("test.silent", "1");
    CDialogScript script;
    m_dlg->Close();
    Settle();
    EXPECT_FALSE(Closed());
    EXPECT_EQ(m_dlg->GetDocument().GetPendingAction(), PENDING_EXIT);
    // The poll has stopped for good: the commands stay greyed even once the movie has loaded.
    const int reads = FlagReads();
    SetVar(kLoadFlag, "true");
    ASSERT_TRUE(PumpTicks(CBrennixDlg::kLoadPollMs, 4));
    EXPECT_EQ(FlagReads(), reads);
    EXPECT_FALSE(CommandsEnabled(m_dlg));
    EXPECT_TRUE(script.Unexpected().empty());
    // Closing again repeats the request; still nothing visible happens.
    m_dlg->Close();
    Settle();
    EXPECT_FALSE(Closed());
    // Once the movie has had its time, closing ends the window without the question, and the
    // log says why.
    ClearTodaysLog();
    ASSERT_TRUE(PumpTicks(static_cast<int>(m_dlg->GetPlayer().GetCallTimeout().count()), 1));
    m_dlg->Close();
    ASSERT_TRUE(PumpUntil([&] { return Closed(); }, 3000));
    bool logged = false;
    for (const auto& line : ReadTodaysLogLines())
        logged = logged || line.find("did not hand over its data") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST_F(MainWindowTest, ClosingWhenTheMovieRefusesTheRequestReportsAndEnds) {
    Start();
    BreakMovie(); // from now on the movie takes no request
    wxTEST_DIALOG(m_dlg->Close(), CExpectMessage(wxID_OK));
    // The refused exit request is reported and the program ends, as nothing else can end it.
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 3000));
}

TEST_F(MainWindowTest, VersionInformationOpensFromHelpAndWhileTheMenusAreGreyed) {
    Start(); // still loading: File and Help are greyed
    std::vector<std::string> versions;
    CDialogScript script;
    auto seeVersion = [&](wxDialog* dlg) -> int {
        if (auto* about = dynamic_cast<CAboutDlg*>(dlg))
            versions.push_back(about->m_strVersion);
        return wxID_OK;
    };
    script.Add(seeVersion);
    script.Add(seeVersion);
    // The window-menu stand-in (F1) works while loading; the Help item is ignored then.
    send_command(m_dlg, IDM_ABOUTBOX);
    send_command(m_dlg, ID_MENU_ABOUT);
    MakeReady();
    send_command(m_dlg, ID_MENU_ABOUT);
    EXPECT_EQ(versions, (std::vector<std::string>{"Ver. 1.2.0", "Ver. 1.2.0"}));
    EXPECT_TRUE(script.Unexpected().empty());
}

// A call that once ran out of time says nothing about the movie now: closing asks it again,
// and a movie that answers gets the unsaved-changes question.
TEST_F(MainWindowTest, AnEarlierTimedOutCallDoesNotCloseWithoutAsking) {
    Start();
    MakeReady();
    SetVar("test.answer", "XML_PARA_VER changed");
    // The close comes while the movie is still busy with the call that ran out of time.
    m_dlg->GetPlayer().SetCallTimeout(std::chrono::milliseconds(100));
    EXPECT_THROW(m_dlg->GetPlayer().CallFunction(CBrennixDlg::_CreateInvokeXml("slowEcho", "echo")),
                 CMovieTimeoutError);
    m_dlg->GetPlayer().SetCallTimeout(std::chrono::milliseconds(5000));

    std::string text;
    CDialogScript script;
    script.Add(CDialogScript::Message(wxID_CANCEL, &text));
    m_dlg->Close();
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }, 5000));
    EXPECT_NE(text.find("has changed"), std::string::npos) << text;
    Settle();
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(script.Unexpected().empty());
}

// The toolkit has nothing to complain about while the window starts and the movie loads.
TEST_F(MainWindowTest, StartingPrintsNoToolkitWarning) {
    std::vector<std::string> said;
    std::vector<guint> handlers;
    const char* domains[] = {"Gtk", "Gdk", "GLib-GObject", "GLib"};
    for (const char* domain : domains)
        handlers.push_back(g_log_set_handler(
            domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
            [](const gchar* d, GLogLevelFlags, const gchar* message, gpointer user) {
                static_cast<std::vector<std::string>*>(user)->push_back(std::string(d) + ": " +
                                                                        message);
            },
            &said));
    Start();
    MakeReady();
    Settle();
    for (std::size_t i = 0; i < handlers.size(); ++i)
        g_log_remove_handler(domains[i], handlers[i]);
    std::string all;
    for (const std::string& line : said)
        all += line + "\n";
    EXPECT_EQ(all, "");
}

// A box shown for real (not scripted) must fit the screen however long the name in it: a
// 10,000-character file name on the command line.
TEST_F(MainWindowTest, ABoxWithAVeryLongNameStaysOnTheScreen) {
    std::string path;
    while (path.size() < 10000)
        path += "/" + std::string(200, 'd');
    path += "/end.nsr";
    struct Seen {
        bool bShown = false;
        int x = 0, y = 0, width = 0, height = 0;
        std::string text;
    } seen;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GList* all = gtk_window_list_toplevels();
        for (GList* it = all; it; it = it->next) {
            auto* window = GTK_WINDOW(it->data);
            if (!GTK_IS_MESSAGE_DIALOG(window) || !gtk_widget_get_mapped(GTK_WIDGET(window)))
                continue;
            seen.bShown = true;
            gtk_window_get_position(window, &seen.x, &seen.y);
            gtk_window_get_size(window, &seen.width, &seen.height);
            gchar* text = nullptr;
            g_object_get(window, "text", &text, nullptr);
            seen.text = text ? text : "";
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        }
        g_list_free(all);
    });
    look.Start(100);
    Start({path});
    SetVar(kLoadFlag, "true");
    ASSERT_TRUE(PumpUntil([&] { return seen.bShown; }));
    look.Stop();
    const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
    EXPECT_TRUE(screen.Contains(wxRect(seen.x, seen.y, seen.width, seen.height)))
        << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height;
    // What identifies the file is kept: its start and its end.
    EXPECT_NE(seen.text.find("/ddd"), std::string::npos) << seen.text;
    EXPECT_NE(seen.text.find("end.nsr"), std::string::npos) << seen.text;
}
