// A page that misbehaves, in the real web view: popups and links clicked like a user, frames,
// a page that stops answering, a flood of bad requests, closes during start-up, and painting
// after the page has been covered. The program must neither crash nor hang, and the view
// must stay on the movie.

#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "tests/support/PageScript.h"

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

namespace {

class HostilePageTest : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        std::filesystem::copy_file(BRENNIX_SOURCE_DIR "/tests/support/hostile_movie.html",
                                   m_dir / "Brennix.html",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Starts the page and waits until the commands are enabled and the page is painted.
    void StartPage() {
        Start();
        ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }));
        m_dlg->Raise();
        ASSERT_TRUE(WaitPainted());
    }

    // Waits until the page has drawn two more frames.
    bool WaitPainted() {
        wxWebView* view = m_dlg->GetPlayer().GetView();
        std::string out;
        if (!RunPageScript(view,
                           "window.__framesDrawn=0;requestAnimationFrame(function(){"
                           "requestAnimationFrame(function(){window.__framesDrawn=1;});});1",
                           &out, 5000))
            return false;
        return PumpUntil(
            [&] { return RunPageScript(view, "window.__framesDrawn", &out, 5000) && out == "1"; });
    }

    // Clicks the page like a user, at a point of the page (its own coordinates).
    void Click(int x, int y) {
        wxWebView* view = m_dlg->GetPlayer().GetView();
        ASSERT_NE(view, nullptr);
        wxUIActionSimulator sim;
        ASSERT_TRUE(MovePointer(sim, view->ClientToScreen(wxPoint(x, y))));
        const std::string clicks = Var("test.clicks");
        sim.MouseClick();
        // The page counts the click once its handlers have run; what the click asked of the
        // host was sent before the round trip that follows.
        ASSERT_TRUE(PumpUntil([&] { return Var("test.clicks") != clicks; }));
        Settle();
    }

    bool ShowsTheMovie() {
        const std::string url = m_dlg->GetPlayer().GetView()->GetCurrentURL().utf8_string();
        return url.find("Brennix.html") != std::string::npos;
    }

    std::vector<std::string>& m_browser = m_opened;
};

bool log_has(const std::string& text) {
    for (const auto& line : ReadTodaysLogLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(HostilePageTest, ClickedPopupsAndLinksOpenOnlyWebAddressesInTheBrowser) {
    StartPage();
    const struct {
        int y;
        const char* opens; // "" for nothing
    } clicks[] = {
        {45, "https://popup.example.invalid/x"},  // window.open on a click
        {115, "https://blank.example.invalid/y"}, // a link into a new window
        {185, ""},                                // about:blank
        {255, ""},                                // a data: address
        {325, "https://web.example.invalid/z"},   // a plain web link
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.y);
        m_browser.clear();
        Click(150, c.y);
        if (*c.opens)
            EXPECT_EQ(m_browser, std::vector<std::string>{c.opens});
        else
            EXPECT_TRUE(m_browser.empty());
        EXPECT_TRUE(ShowsTheMovie());
    }
    // The movie still answers: File > Exit ends the program.
    SetVar("test.answer", "");
    m_dlg->Close();
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 5000));
}

TEST_F(HostilePageTest, FramesAndScriptsOpenNothing) {
    StartPage();
    SetVar("test.frame", "1");
    ASSERT_TRUE(PumpUntil([&] { return Var("test.frameAdded") == "1"; }));
    SetVar("test.scriptOpen", "1");
    ASSERT_TRUE(PumpUntil([&] { return Var("test.scripted") == "1"; }));
    Settle();
    EXPECT_TRUE(m_browser.empty());
    EXPECT_TRUE(ShowsTheMovie());
    SetVar("test.answer", "");
    m_dlg->Close();
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 5000));
}

TEST_F(HostilePageTest, AMovieThatStopsAnsweringCanBeClosed) {
    StartPage();
    m_dlg->GetPlayer().SetCallTimeout(std::chrono::milliseconds(1000));
    ClearTodaysLog();
    SetVar("test.hang", "1");
    PumpFor(200); // the page settles into its endless loop
    CDialogScript script; // no box may appear: the user asked to close
    const auto start = std::chrono::steady_clock::now();
    m_dlg->Close();
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_TRUE(log_has("did not answer a call"));
}

TEST_F(HostilePageTest, AFloodOfBadRequestsShowsOneBoxAndIsBounded) {
    StartPage();
    // The host's own calls queue behind the flood.
    m_dlg->GetPlayer().SetCallTimeout(std::chrono::seconds(60));
    ClearTodaysLog();
    CDialogScript script;
    // The user reads the first box for a while; everything the page sends meanwhile waits.
    script.Add([](wxDialog* dlg) {
        PumpFor(1500);
        return CDialogScript::Message(wxID_OK)(dlg);
    });
    SetVar("test.flood", "100000");
    ASSERT_TRUE(PumpUntil([&] { return Var("test.flooded") == "1"; }, 60000));
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0u; }, 30000));
    Settle();
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().size() << " more boxes";
    EXPECT_TRUE(log_has("more events than can be held"));
    std::size_t logged = 0;
    for (const auto& line : ReadTodaysLogLines())
        logged += line.find("not shown: (#1005)") != std::string::npos;
    EXPECT_LE(logged, CShockwaveFlash::kMaxHeldEvents);
}

TEST_F(HostilePageTest, RepeatedClosesFromTheFirstMomentEndTheProgram) {
    std::filesystem::copy_file(BRENNIX_STAGE_DIR "/Brennix.html", m_dir / "Brennix.html",
                               std::filesystem::copy_options::overwrite_existing);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        CDialogScript script;
        Start({}, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Closed() && std::chrono::steady_clock::now() < deadline) {
            m_dlg->Close();
            PumpFor(run % 2 ? 5 : 40);
        }
        ASSERT_TRUE(Closed());
        EXPECT_TRUE(script.Unexpected().empty());
    }
}

TEST_F(HostilePageTest, TheMovieRepaintsAfterAWindowCoveredIt) {
    std::filesystem::copy_file(BRENNIX_STAGE_DIR "/Brennix.html", m_dir / "Brennix.html",
                               std::filesystem::copy_options::overwrite_existing);
    Start({}, false);
    ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }, 30000));
    m_dlg->Raise();
    ASSERT_TRUE(WaitPainted());
    wxWebView* view = m_dlg->GetPlayer().GetView();
    // Without a compositing manager (as on this virtual display) the engine draws in software
    // from the start.
    if (!gdk_screen_is_composited(gdk_screen_get_default())) {
        auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
        EXPECT_EQ(
            webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(web)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    const wxRect area(view->GetScreenPosition() + wxPoint(0, 0), wxSize(600, 360));
    auto grab = [&] {
        wxBitmap bmp(area.GetSize());
        wxMemoryDC mem(bmp);
        wxScreenDC screen;
        mem.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
        mem.SelectObject(wxNullBitmap);
        return bmp.ConvertToImage();
    };
    const wxImage before = grab();
    {
        // A box over the movie, as a message box would cover it, closed after a while.
        wxDialog cover(m_dlg, wxID_ANY, "cover", area.GetPosition(), wxSize(600, 100),
                       wxBORDER_NONE);
        cover.SetBackgroundColour(*wxRED);
        wxTimer close(&cover);
        cover.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { cover.EndModal(wxID_OK); });
        close.StartOnce(700);
        cover.ShowModal();
    }
    auto differing = [&] {
        const wxImage after = grab();
        std::size_t differ = 0;
        for (int y = 0; y < before.GetHeight(); ++y)
            for (int x = 0; x < before.GetWidth(); ++x)
                differ += before.GetRed(x, y) != after.GetRed(x, y) ||
                          before.GetGreen(x, y) != after.GetGreen(x, y) ||
                          before.GetBlue(x, y) != after.GetBlue(x, y);
        return differ;
    };
    // The repaint follows the cover's going; a view that never repaints fails at the bound.
    PumpUntil([&] { return differing() == 0; }, 5000);
    EXPECT_EQ(differing(), 0u) << "pixels left unpainted where the cover was";
}
