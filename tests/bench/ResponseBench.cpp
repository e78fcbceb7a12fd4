// Response of the movie in the host: the time from a real key press (sent to the X server) to
// the first frame the page has painted after handling it, for choosing, undo, redo, comparing
// and switching the language on the example catalog. Beside it, the floor: the same keys in a
// bare web view (no host, no bridge) showing a static copy of the page, where each key changes
// one line of text. Blocks of the two alternate in one run; each block starts afresh.
//
// Usage: brennix_bench_response [--gtest_filter=...]   (BRENNIX_RESPONSE_ROUNDS, default 6;
// BRENNIX_RESPONSE_MOVIE, a Brennix.html to play instead of the built one, to compare pages;
// BRENNIX_RESPONSE_EACH=1 prints every press as it is timed)
// Prints, per action, the median, 95th percentile and largest time in ms of both, and how
// many presses of the host took over 100 ms. Goal: 95th percentile under 50 ms, none over
// 100 ms.

#include "tests/support/MainWindowFixture.h"

#include "tests/support/PageScript.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

namespace {

// On each key but a modifier (seen before the page's own handlers), notes the wall-clock time
// then, once the page's handlers are done (the key's last listener, on the window as the key
// bubbles; else when a message posted at first runs), and once the next frame has been
// painted (a message posted from the frame's callback runs after the frame): "arrived handled
// painted". Modifiers are only counted.
constexpr const char* kProbe =
    "(window.__painted||(window.__painted=[],window.__modifiers=0,"
    "addEventListener('keydown',function(e){"
    "if(/^(Control|Shift|Alt|Meta)$/.test(e.key)){window.__modifiers++;return;}"
    "var at=function(){return performance.timeOrigin+performance.now();},t=[at(),0,0];"
    "window.__key=t;"
    "var done=function(){if(t[1]&&t[2])window.__painted.push(t.join(' '));};"
    "var after=function(f){var c=new MessageChannel();c.port1.onmessage=f;"
    "c.port2.postMessage(0);};after(function(){t[1]=t[1]||at();done();});"
    "requestAnimationFrame(function(){after(function(){t[2]=at();done();});});},true),"
    "addEventListener('keydown',function(){var t=window.__key;if(t&&!t[1])"
    "t[1]=performance.timeOrigin+performance.now();window.__key=null;})),1)";

// The floor's own work per key: one line of text changes; on the language button, the whole
// page changes language: static copies of the host's summary in either language take turns.
constexpr const char* kFloorScript =
    "<script>var __n=0;addEventListener('keydown',function(){"
    "var a=document.activeElement,apps=document.querySelectorAll('.app');"
    "if(a&&a.id==='btn-lang'&&apps.length===3){var next=apps[2].style.display==='none'?2:1;"
    "for(var i=0;i<3;i++)apps[i].style.display=i===next?'':'none';"
    "apps[next].querySelector('#btn-lang').focus();return;}"
    "document.getElementById('content-title').textContent='Key '+(++__n);});</script>";

// The host's summary of a full selection (the first option open at each step, as the keys
// choose) in English and in Japanese, as hidden copies of the page's body; the host is left
// with a new selection.
constexpr const char* kSummaries =
    "(function(){var s=BX.app.session,c=BX.app.cat,ui=BX.app.ui,out='';"
    "c.steps.forEach(function(st){var o=BX.catalog.stepStatus(c,s.sel,st.id)"
    ".find(function(x){return x.available;});if(o)s.choose(st.id,o.option.id);});"
    "ui.state.view='summary';['en','ja'].forEach(function(l){ui.state.lang=l;ui.render();"
    "var a=document.getElementById('app').cloneNode(true);a.removeAttribute('id');"
    "a.setAttribute('lang',l);a.style.display='none';out+=a.outerHTML;});"
    "s.newSelection();ui.state.lang='en';ui.render();return out;})()";

double WallMs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

struct CFigures {
    double median = 0, p95 = 0, max = 0;
    int over100 = 0;
};

CFigures Summarise(std::vector<double> v) {
    CFigures f;
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    // Nearest rank.
    auto rank = [&](double p) {
        return v[static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1];
    };
    f.median = rank(0.5);
    f.p95 = rank(0.95);
    f.max = v.back();
    f.over100 =
        static_cast<int>(std::count_if(v.begin(), v.end(), [](double x) { return x > 100; }));
    return f;
}

class ResponseBench : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        const char* movie = std::getenv("BRENNIX_RESPONSE_MOVIE");
        std::filesystem::copy_file(movie ? movie : BRENNIX_STAGE_DIR "/Brennix.html",
                                   m_dir / "Brennix.html",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        if (m_pFloorFrame)
            m_pFloorFrame->Destroy();
        CMainWindowTest::TearDown();
    }

    std::string JsIn(wxWebView* view, const std::string& expression) {
        if (view == m_dlg->GetPlayer().GetView())
            PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
        std::string out;
        const std::string script =
            "(function(){try{return String(" + expression + ");}catch(e){return 'ERROR '+e;}})()";
        if (!RunPageScript(view, script, &out, 10000))
            return "SCRIPT FAILED";
        return out;
    }

    // Clicks into the header bar's margin until the view's page has the keyboard.
    void GiveKeyboard(wxWebView* view, wxWindow* top) {
        if (view == m_dlg->GetPlayer().GetView())
            PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
        ASSERT_TRUE(::GiveKeyboard(view, top));
    }

    // One key as a user presses it; the time in ms from its going down to the page's next
    // painted frame. A modifier goes down first and the clock starts once the page has seen
    // it; the key comes up after the frame (or before the X server's auto-repeat would start),
    // as a finger lifts later: the simulator's key-up call holds the event loop for some 20 ms,
    // which would keep the key-down from the page. Also notes how that time divides: until the
    // page sees the key, its handlers, the frame.
    double Press(wxWebView* view, int key, int modifiers = wxMOD_NONE) {
        EXPECT_TRUE(modifiers == wxMOD_NONE || modifiers == wxMOD_CONTROL);
        const bool control = modifiers == wxMOD_CONTROL;
        const int before = std::stoi(JsIn(view, "window.__painted.length"));
        if (control) {
            const int seen = std::stoi(JsIn(view, "window.__modifiers"));
            m_sim.KeyDown(WXK_CONTROL);
            EXPECT_TRUE(PumpUntil(
                [&] { return std::stoi(JsIn(view, "window.__modifiers")) > seen; }, 5000));
        }
        const auto framed = [&] {
            return std::stoi(JsIn(view, "window.__painted.length")) > before;
        };
        const double start = WallMs();
        m_sim.KeyDown(key);
        PumpUntil(framed, 400);
        m_sim.KeyUp(key);
        if (control)
            m_sim.KeyUp(WXK_CONTROL);
        EXPECT_TRUE(PumpUntil(framed, 5000));
        std::istringstream in(JsIn(view, "window.__painted[" + std::to_string(before) + "]"));
        double arrived = 0, handled = 0, painted = 0;
        in >> arrived >> handled >> painted;
        m_parts[view][0].push_back(arrived - start);
        m_parts[view][1].push_back(handled - arrived);
        m_parts[view][2].push_back(painted - handled);
        return painted - start;
    }

    // Until the view has painted a frame after what was done to it so far: what a block sets
    // up before its keys is not theirs to draw.
    void AwaitFrame(wxWebView* view) {
        JsIn(view, "(window.__framed=0,requestAnimationFrame(function(){var c=new MessageChannel();"
                   "c.port1.onmessage=function(){window.__framed=1;};c.port2.postMessage(0);}),1)");
        EXPECT_TRUE(PumpUntil([&] { return JsIn(view, "window.__framed") == "1"; }, 5000));
    }

    // One press of an action, timed into its list; its handlers' share is kept per action too.
    void Timed(wxWebView* view, std::map<std::string, std::vector<double>>& out,
               const std::string& action, int key, int modifiers = wxMOD_NONE) {
        out[action].push_back(Press(view, key, modifiers));
        if (std::getenv("BRENNIX_RESPONSE_EACH"))
            std::printf("%s %s #%zu: %.1f ms (key %.1f, handlers %.1f, frame %.1f)\n",
                        view == m_dlg->GetPlayer().GetView() ? "host" : "floor", action.c_str(),
                        out[action].size(), out[action].back(), m_parts[view][0].back(),
                        m_parts[view][1].back(), m_parts[view][2].back());
        m_handlers[view][action].push_back(m_parts[view][1].back());
    }

    // The actions of one block, each timed into its list.
    void Block(wxWebView* view, bool host, std::map<std::string, std::vector<double>>& out) {
        JsIn(view, host ? "(BX.app.session.newSelection(),BX.app.ui.state.compare=false,"
                          "BX.app.ui.state.lang='en',BX.app.ui.render(),1)"
                        : "(document.querySelectorAll('.app').forEach(function(a,i){"
                          "a.style.display=i?'none':'';}),1)");
        JsIn(view, "document.querySelector('.opt-radio[tabindex=\"0\"]').focus()");
        AwaitFrame(view);
        const int steps = host ? std::stoi(JsIn(view, "BX.app.cat.steps.length")) : 8;
        for (int i = 0; i < steps; ++i)
            Timed(view, out, "choose", WXK_RETURN);
        for (int i = 0; i < 2; ++i)
            Timed(view, out, "undo", 'z', wxMOD_CONTROL);
        for (int i = 0; i < 2; ++i)
            Timed(view, out, "redo", 'y', wxMOD_CONTROL);
        JsIn(view, host ? "document.querySelector('[data-focus=\"compare\"]').focus()"
                        : "document.getElementById('btn-next').focus()");
        AwaitFrame(view);
        for (int i = 0; i < 2; ++i)
            Timed(view, out, "compare", WXK_RETURN);
        JsIn(view, "document.getElementById('btn-lang').focus()");
        AwaitFrame(view);
        for (int i = 0; i < 2; ++i)
            Timed(view, out, "language", WXK_RETURN);
    }

    wxUIActionSimulator m_sim;
    wxFrame* m_pFloorFrame = nullptr;
    std::map<wxWebView*, std::vector<double>[3]> m_parts;
    std::map<wxWebView*, std::map<std::string, std::vector<double>>> m_handlers;
};

} // namespace

TEST_F(ResponseBench, KeyToPaintedFrameAgainstABareViewOfTheSamePage) {
    Start({}, false);
    ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }, 30000));
    wxWebView* host = m_dlg->GetPlayer().GetView();
    ASSERT_EQ(JsIn(host, "typeof BX === 'object' && !!BX.app"), "true");

    // The floor: the page as it stands, without its scripts, in a view of its own (and the
    // summaries for the language).
    std::string copy = JsIn(host, "(function(){var d=document.documentElement.cloneNode(true);"
                                  "d.querySelectorAll('script').forEach(function(s){s.remove();});"
                                  "return '<!DOCTYPE html>'+d.outerHTML;})()");
    const std::size_t end = copy.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    copy.insert(end, JsIn(host, kSummaries) + kFloorScript);
    const std::filesystem::path floorFile = m_dir / "floor.html";
    std::ofstream(floorFile) << copy;
    m_pFloorFrame = new wxFrame(nullptr, wxID_ANY, "floor", wxPoint(0, 0), wxSize(1014, 640));
    wxWebView* floor = wxWebView::New(m_pFloorFrame, wxID_ANY, "file://" + floorFile.string(),
                                      wxPoint(4, 4), wxSize(1000, 600));
    m_pFloorFrame->Show();
    ASSERT_TRUE(PumpUntil([&] { return JsIn(floor, "document.readyState") == "complete"; }, 10000));

    const char* rounds = std::getenv("BRENNIX_RESPONSE_ROUNDS");
    const int n = rounds ? std::max(1, std::atoi(rounds)) : 6;
    std::map<std::string, std::vector<double>> hostTimes, floorTimes;
    for (int r = 0; r < n; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool isHost = (side + r) % 2 == 0; // alternate which goes first
            wxWebView* view = isHost ? host : floor;
            GiveKeyboard(view, isHost ? static_cast<wxWindow*>(m_dlg) : m_pFloorFrame);
            JsIn(view, kProbe);
            Block(view, isHost, isHost ? hostTimes : floorTimes);
        }
    }

    std::vector<double> allHost, allFloor;
    std::printf("\nkey press to painted frame, ms (%d rounds)\n", n);
    std::printf("%-10s %5s | %7s %7s %7s | %7s %7s %7s\n", "action", "keys", "median", "p95", "max",
                "floor", "p95", "max");
    for (const auto& [action, times] : hostTimes) {
        const CFigures h = Summarise(times), f = Summarise(floorTimes[action]);
        std::printf("%-10s %5zu | %7.1f %7.1f %7.1f | %7.1f %7.1f %7.1f\n", action.c_str(),
                    times.size(), h.median, h.p95, h.max, f.median, f.p95, f.max);
        allHost.insert(allHost.end(), times.begin(), times.end());
        allFloor.insert(allFloor.end(), floorTimes[action].begin(), floorTimes[action].end());
    }
    const CFigures h = Summarise(allHost), f = Summarise(allFloor);
    std::printf("%-10s %5zu | %7.1f %7.1f %7.1f | %7.1f %7.1f %7.1f\n", "all", allHost.size(),
                h.median, h.p95, h.max, f.median, f.p95, f.max);
    std::printf("host presses over 100 ms: %d of %zu (floor: %d)\n", h.over100, allHost.size(),
                f.over100);
    // (The page's clock counts whole milliseconds here: means tell small changes better.)
    const auto mean = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    };
    std::printf("mean of the page's handlers per action, host (floor):");
    for (const auto& [action, times] : m_handlers[host])
        std::printf(" %s %.1f (%.1f)", action.c_str(), mean(times),
                    mean(m_handlers[floor][action]));
    std::printf("\n");
    const char* parts[] = {"until the page sees the key", "the page's handlers",
                           "then to the painted frame"};
    for (int i = 0; i < 3; ++i)
        std::printf("median %-28s host %6.1f  floor %6.1f\n", parts[i],
                    Summarise(m_parts[host][i]).median, Summarise(m_parts[floor][i]).median);
    std::printf("goal: 95th percentile under 50 ms, none over 100 ms: %s\n",
                h.p95 < 50 && h.over100 == 0 ? "met" : "NOT met");
}
