// The shipped movie for keyboard, screen reader, zoom and dark-theme users, in the real web
// view under the host: an accessibility check (axe-core), a selection made with keys alone,
// the controls that must stay in view at 200 % zoom and in a narrow window, and screenshots
// of those layouts for a person to look at.

#include "tests/support/MainWindowFixture.h"

#include "tests/support/PageScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/clipbrd.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Shown for each check: what the page's focus is on.
constexpr const char* kFocused =
    "(function(){var a=document.activeElement;"
    "if(!a||a===document.body||a===document.documentElement)return 'BODY';"
    "return a.getAttribute('data-focus')||a.id||a.tagName;})()";

// The print sheet as printing makes it.
constexpr const char* kPrinted =
    "(dispatchEvent(new Event('beforeprint')),document.getElementById('print-sheet'))";

// A desktop that prefers dark colours while it lives: the web engine takes the preference
// from the toolkit's settings, as a desktop in dark mode sets them.
class CDarkDesktop {
public:
    CDarkDesktop() { Prefer(TRUE); }
    ~CDarkDesktop() { Prefer(FALSE); }
    CDarkDesktop(const CDarkDesktop&) = delete;
    CDarkDesktop& operator=(const CDarkDesktop&) = delete;

private:
    static void Prefer(gboolean dark) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark,
                     nullptr);
    }
};

class MovieAccessTest : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        std::filesystem::copy_file(BRENNIX_STAGE_DIR "/Brennix.html", m_dir / "Brennix.html",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void StartReady() {
        Start({}, false);
        ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }, 30000));
        ASSERT_EQ(Js("typeof BX === 'object' && !!BX.app"), "true");
    }

    // Runs a script in the page and returns its value as text.
    std::string Js(const std::string& expression) {
        PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
        std::string out;
        const std::string script =
            "(function(){try{return String(" + expression + ");}catch(e){return 'ERROR '+e;}})()";
        if (!RunPageScript(m_dlg->GetPlayer().GetView(), script, &out, 10000))
            return "SCRIPT FAILED";
        return out;
    }

    // Runs axe-core on the page as it is and returns its serious and critical violations,
    // one line each ("" when there are none).
    bool LoadAxe() {
        static const std::string axe =
            read_file(BRENNIX_SOURCE_DIR "/movie/node_modules/axe-core/axe.min.js");
        EXPECT_FALSE(axe.empty()) << "axe-core is missing: run scripts/install-deps.sh";
        if (axe.empty())
            return false;
        if (Js("typeof axe") != "object") {
            PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
            std::string ignored;
            RunPageScript(m_dlg->GetPlayer().GetView(), axe + ";true", &ignored, 20000);
        }
        EXPECT_EQ(Js("typeof axe"), "object");
        return true;
    }

    // The lowest contrast of any text on the page as it is, as axe measures it.
    double LowestContrast() {
        if (!LoadAxe())
            return 0;
        Js("(window.__low=null,axe.run(document,{runOnly:['color-contrast'],resultTypes:"
           "['passes']}).then(function(r){var low=99;r.passes.forEach(function(p){"
           "p.nodes.forEach(function(n){n.any.forEach(function(c){if(c.data&&"
           "c.data.contrastRatio&&c.data.contrastRatio<low){low=c.data.contrastRatio;window.__"
           "lowAt=n.target.join(' ')+' '+c.data.fgColor+' '+c.data.bgColor;}});});});"
           "window.__low=low;},function(){window.__low=0;}),1)");
        EXPECT_TRUE(PumpUntil([&] { return Js("window.__low!==null") == "true"; }, 30000));
        const double low = std::stod(Js("window.__low"));
        if (low < m_lowest) {
            m_lowest = low;
            m_lowestAt = Js("window.__lowAt");
        }
        return low;
    }

    std::string SeriousViolations() {
        if (!LoadAxe())
            return "no axe-core";
        // The check that a control's name holds what it shows is off by default in axe.
        Js("(window.__axe=null,axe.run(document,{resultTypes:['violations'],rules:{"
           "'label-content-name-mismatch':{enabled:true}}}).then(function(r){"
           "window.__axe=r.violations.filter(function(v){return v.impact==='serious'||"
           "v.impact==='critical';}).map(function(v){return v.impact+' '+v.id+': '+"
           "v.nodes.slice(0,3).map(function(n){return n.target.join(' ')+' ('+"
           "(n.failureSummary||'').replace(/\\s+/g,' ').slice(0,160)+')';}).join('; ');})"
           ".join('\\n');},function(e){window.__axe='axe failed: '+e;}),1)");
        EXPECT_TRUE(PumpUntil([&] { return Js("window.__axe!==null") == "true"; }, 30000));
        return Js("window.__axe");
    }

    // Without a window manager nothing activates the window: click into a quiet part of
    // the movie until its page has the keyboard.
    void GiveKeyboard() {
        PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
        ASSERT_TRUE(::GiveKeyboard(m_dlg->GetPlayer().GetView(), m_dlg));
        Js("document.activeElement&&document.activeElement.blur&&document.activeElement.blur()");
    }

    // One key (with modifiers), waited for; then the page's focus.
    std::string Key(int key, int modifiers = wxMOD_NONE) {
        CountInput();
        return Press(key, modifiers);
    }

    // Waits until the page has painted a frame after everything done so far.
    void WaitFrame() {
        Js("(window.__frame=0,requestAnimationFrame(function(){"
           "requestAnimationFrame(function(){window.__frame=1;});}),1)");
        EXPECT_TRUE(PumpUntil([&] { return Js("window.__frame") == "1"; }, 5000));
    }

    // Presses Tab until the focus is on `target` (a prefix of its data-focus or id);
    // returns the number of presses, or -1.
    int TabTo(const std::string& target, int most) {
        for (int i = 1; i <= most; ++i) {
            const std::string at = Key(WXK_TAB);
            EXPECT_NE(at, "BODY") << "after Tab " << i;
            if (at.rfind(target, 0) == 0)
                return i;
        }
        return -1;
    }

    // Saves what the player shows as a PNG in the test's temporary folder. The engine
    // draws the page itself (the screen may not hold it), so the picture comes from it.
    std::string Screenshot(const std::string& name) {
        WaitFrame();
        const char* tmp = std::getenv("TMPDIR");
        const std::string path = std::string(tmp ? tmp : "/tmp/") + name + ".png";
        struct Shot {
            cairo_surface_t* surface = nullptr;
            bool done = false;
        } shot;
        auto* web = WEBKIT_WEB_VIEW(m_dlg->GetPlayer().GetView()->GetNativeBackend());
        webkit_web_view_get_snapshot(
            web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* s = static_cast<Shot*>(data);
                s->surface =
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                s->done = true;
            },
            &shot);
        EXPECT_TRUE(PumpUntil([&] { return shot.done; }, 10000));
        EXPECT_NE(shot.surface, nullptr);
        if (shot.surface) {
            EXPECT_EQ(cairo_surface_write_to_png(shot.surface, path.c_str()), CAIRO_STATUS_SUCCESS);
            cairo_surface_destroy(shot.surface);
        }
        std::printf("screenshot: %s\n", path.c_str());
        return path;
    }

    // Whether the element is wholly inside the visible area and not covered there.
    std::string InView(const std::string& id) {
        return InViewOf("document.getElementById('" + id + "')");
    }
    std::string InViewOf(const std::string& element) {
        return Js("(function(){var e=" + element +
                  ",r=e.getBoundingClientRect();"
                  "if(r.width===0||r.height===0)return 'not shown';"
                  "if(r.left<0||r.top<0||r.right>innerWidth||r.bottom>innerHeight)"
                  "return 'outside '+JSON.stringify([r.left,r.top,r.right,r.bottom,innerWidth,"
                  "innerHeight]);"
                  "var at=document.elementFromPoint((r.left+r.right)/2,(r.top+r.bottom)/2);"
                  "return at===e||e.contains(at)?'in view':'covered by '+(at&&at.className);})()");
    }

    // Counts the key releases and mouse releases the page gets, so that a test can wait for
    // the page to have handled a real key or click (its handlers and the default action
    // run before the release arrives).
    void CountInput() {
        Js("(window.__up||(window.__up=0,['keyup','mouseup'].forEach(function(t){"
           "addEventListener(t,function(){++window.__up;},true);})),1)");
    }
    int Released() { return std::stoi(Js("window.__up||0")); }

    // One real key, waited for; then the page's focus.
    std::string Press(int key, int modifiers = wxMOD_NONE) {
        const int before = Released();
        m_sim.Char(key, modifiers);
        EXPECT_TRUE(PumpUntil([&] { return Released() > before; }, 5000)) << "key " << key;
        return Js(kFocused);
    }

    // Puts the focus into a text field with its text selected and types over it.
    void TypeInto(const std::string& id, const std::string& text) {
        ASSERT_EQ(Js("(function(){var e=document.getElementById('" + id +
                     "');e.focus();e.select();return 1;})()"),
                  "1");
        m_sim.Text(text.c_str());
        EXPECT_TRUE(PumpUntil(
            [&] { return Js("document.getElementById('" + id + "').value") == text; }, 5000))
            << id;
    }

    // One real click in the middle of the element the selector finds, waited for.
    void ClickOn(const std::string& selector) {
        const std::string at =
            Js("(function(){var e=document.querySelector('" + selector +
               "');e.scrollIntoView({block:'nearest'});var r=e.getBoundingClientRect();"
               "return Math.round(r.left+r.width/2)+' '+Math.round(r.top+r.height/2);})()");
        std::istringstream in(at);
        int x = -1, y = -1;
        in >> x >> y;
        ASSERT_GE(x, 0) << selector << ": " << at;
        ASSERT_EQ(Js("document.querySelector('" + selector +
                     "').contains(document."
                     "elementFromPoint(" +
                     std::to_string(x) + "," + std::to_string(y) + "))"),
                  "true")
            << selector << " is covered";
        const int before = Released();
        ASSERT_TRUE(
            MovePointer(m_sim, m_dlg->GetPlayer().GetView()->GetScreenPosition() + wxPoint(x, y)));
        m_sim.MouseClick();
        EXPECT_TRUE(PumpUntil([&] { return Released() > before; }, 5000)) << selector;
    }

    // Records what the live region gets that a screen reader would say: each added piece
    // of text and each text changed in place.
    void ListenToAnnouncements() {
        Js("(window.__said=[],new MutationObserver(function(ms){ms.forEach(function(m){"
           "if(m.type==='characterData'){window.__said.push(m.target.data.trim());return;}"
           "m.addedNodes.forEach(function(n){var t=(n.textContent||'').trim();"
           "if(t)window.__said.push(t);});});}).observe(document.getElementById('message'),"
           "{childList:true,subtree:true,characterData:true}),1)");
    }
    // What was said since the last call, one line each.
    std::vector<std::string> Said() {
        const std::string all = Js("(function(){var s=window.__said;window.__said=[];"
                                   "return s.join('\\n');})()");
        std::vector<std::string> out;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // Makes the page's rules for a medium apply on the screen (the engine cannot be told to
    // print or to force colours from here).
    void ApplyMedia(const std::string& feature) {
        ASSERT_EQ(Js("(function(){var n=0;Array.from(document.styleSheets).forEach(function(s){"
                     "Array.from(s.cssRules).forEach(function(r){if(r.media&&"
                     "r.media.mediaText.indexOf('" +
                     feature + "')>=0){r.media.mediaText='all';++n;}});});return n>0;})()"),
                  "true")
            << feature;
    }

    wxUIActionSimulator m_sim;
    double m_lowest = 99;
    std::string m_lowestAt; // element, ink, ground
};

// WCAG 2.x contrast ratio of two sRGB colours given as "rgb(r, g, b)": relative luminance
// L = 0.2126 R + 0.7152 G + 0.0722 B of the linearised channels, ratio (L1 + 0.05) /
// (L2 + 0.05) (W3C, Web Content Accessibility Guidelines 2.1, "relative luminance").
double Contrast(const std::string& a, const std::string& b) {
    auto luminance = [](const std::string& rgb) {
        double c[3] = {0, 0, 0};
        std::sscanf(rgb.c_str(), "rgb(%lf, %lf, %lf", &c[0], &c[1], &c[2]);
        for (double& v : c) {
            v /= 255.0;
            v = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    };
    double l1 = luminance(a), l2 = luminance(b);
    if (l1 < l2)
        std::swap(l1, l2);
    return (l1 + 0.05) / (l2 + 0.05);
}

} // namespace

TEST_F(MovieAccessTest, AxeFindsNoSeriousViolationInAnyView) {
    StartReady();
    struct View {
        const char* what;
        const char* script;
        const char* shot = nullptr;
    };
    const View views[] = {
        {"first step", "1"},
        {"a step with unavailable options and a message",
         "(BX.app.session.choose('type','S'),BX.app.session.setRequirement('orientation','V'),"
         "BX.app.ui.render(),document.querySelector('[data-focus=\"nav-mounting\"]').click(),1)",
         "movie-reasons"},
        {"a range step", "(document.querySelector('[data-focus=\"nav-stroke\"]').click(),1)"},
        {"the requirements with a refused value",
         "(document.getElementById('req-load').value='x',"
         "document.getElementById('req-load').dispatchEvent(new Event('change')),1)"},
        {"a step with margins and a recommendation",
         "(BX.app.session.newSelection(),BX.app.session.setRequirement('load','12'),"
         "BX.app.session.setRequirement('speed','300'),BX.app.ui.render(),"
         "document.querySelector('[data-focus=\"nav-size\"]').click(),1)",
         "movie-margins"},
        {"the candidates compared",
         "(BX.app.session.choose('type','R'),"
         "document.querySelector('[data-focus=\"nav-summary\"]').click(),"
         "document.querySelector('[data-focus=\"compare\"]').click(),1)",
         "movie-compare"},
        {"a complete summary",
         "(BX.app.session.newSelection(),BX.app.session.applyCode('TNR-40-10-300-M2-F-B-R3'),"
         "document.querySelector('[data-focus=\"nav-summary\"]').click(),1)"},
        {"the summary in Japanese", "(document.getElementById('btn-lang').click(),1)",
         "movie-summary-ja"},
        {"a step in Japanese", "(document.querySelector('[data-focus=\"nav-motor\"]').click(),1)",
         "movie-step-ja"},
    };
    double lowest = 99;
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        ASSERT_EQ(Js(v.script), "1");
        WaitFrame();
        EXPECT_EQ(SeriousViolations(), "");
        lowest = std::min(lowest, LowestContrast());
        if (v.shot)
            Screenshot(v.shot);
    }
    EXPECT_GE(lowest, 4.5);
    std::printf("lowest text contrast in these views (light): %.2f:1 at %s\n", lowest,
                m_lowestAt.c_str());
    // The check does find what it looks for: faint text is reported.
    Js("(document.getElementById('content-help').style.color='#dddddd',1)");
    EXPECT_NE(SeriousViolations().find("color-contrast"), std::string::npos);
}

TEST_F(MovieAccessTest, AFullSelectionWithTheKeyboardAloneNeverDropsTheFocus) {
    StartReady();
    GiveKeyboard();
    // The first Tab stop leads past everything else to the choices.
    EXPECT_EQ(Key(WXK_TAB), "skip");

    // A requirement typed and confirmed with Enter: the focus stays in its field.
    ASSERT_GT(TabTo("req-load", 20), 0);
    m_sim.Text("12");
    EXPECT_TRUE(PumpUntil([&] { return Js("document.activeElement.value") == "12"; }, 5000));
    EXPECT_EQ(Key(WXK_RETURN), "req-load");
    EXPECT_EQ(Js("BX.app.session.sel.reqs.load"), "12");

    // On to the first step's options: one Tab stop per requirement (a radio group is one),
    // per step in the list and the summary, then the options.
    const int expected =
        std::stoi(Js("BX.app.cat.requirements.length-1+BX.app.cat.steps.length+2"));
    const int stops = TabTo("opt-", 40);
    EXPECT_EQ(stops, expected) << "Tab stops from the load field to the first option";
    std::printf("Tab stops from the load field to the first option: %d\n", stops);
    ASSERT_GT(stops, 0);

    // Each step: move with the arrow keys, choose with Enter or Space; the focus moves on
    // to the next step's first available option by itself.
    int steps = 0;
    while (Js("BX.app.ui.state.view") != "summary" && steps < 20) {
        ++steps;
        const std::string view = Js("BX.app.ui.state.view");
        SCOPED_TRACE(view);
        std::string at = Js(kFocused);
        ASSERT_EQ(at.rfind("opt-" + view + "-", 0), 0u) << at;
        if (steps % 2 == 0) {
            at = Key(WXK_DOWN);
            // An option that is not available is heard with its reasons but not taken.
            if (Js("document.activeElement.getAttribute('aria-disabled')") == "true") {
                EXPECT_EQ(Key(WXK_RETURN), at);
                EXPECT_EQ(Js("BX.app.ui.state.view"), view);
                at = Key(WXK_UP);
            }
        }
        const std::string chosen = at.substr(("opt-" + view + "-").size());
        const std::string after = Key(steps % 3 == 0 ? WXK_SPACE : WXK_RETURN);
        EXPECT_NE(after, "BODY");
        EXPECT_EQ(Js("BX.app.session.sel.choices['" + view + "']"), chosen);
        EXPECT_NE(Js("BX.app.ui.state.view"), view) << "the view moves on";
    }
    EXPECT_EQ(steps, std::stoi(Js("BX.app.cat.steps.length")));
    EXPECT_EQ(Js(kFocused), "content-title") << "the summary's heading takes the focus";
    EXPECT_EQ(Js("BX.catalog.buildCode(BX.app.cat,BX.app.session.sel.choices).complete"), "true");

    // Undo and redo from the keyboard; the focus stays on the page.
    const std::string cable = Js("BX.app.session.sel.choices.cable");
    EXPECT_NE(Key('z', wxMOD_CONTROL), "BODY");
    EXPECT_EQ(Js("BX.app.session.sel.choices.cable"), "undefined");
    EXPECT_NE(Key('y', wxMOD_CONTROL), "BODY");
    EXPECT_EQ(Js("BX.app.session.sel.choices.cable"), cable);
    // Undo until nothing is left: the Undo button switches off, the focus still stays.
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(Key('z', wxMOD_CONTROL), "BODY");
    EXPECT_EQ(Js("BX.app.session.canUndo"), "false");
}

TEST_F(MovieAccessTest, NextAndDecodeStayInViewAtTwiceTheZoomAndInANarrowWindow) {
    StartReady();
    // In the player's own size the page keeps its fixed layout and does not scroll.
    EXPECT_EQ(Js("innerWidth+'x'+innerHeight"), "1000x600");
    EXPECT_EQ(Js("document.documentElement.scrollHeight<=600&&"
                 "document.documentElement.scrollWidth<=1000"),
              "true");
    Screenshot("movie-1000x600");

    m_dlg->GetPlayer().Zoom(200);
    ASSERT_TRUE(PumpUntil([&] { return Js("innerWidth") == "500"; }, 5000)) << Js("innerWidth");
    struct View {
        const char* what;
        const char* script;
    };
    const View views[] = {
        {"first step", "(scrollTo(0,0),1)"},
        {"first step scrolled to the end", "(scrollTo(0,document.body.scrollHeight),1)"},
        {"a step with reasons", "(BX.app.session.choose('type','S'),"
                                "document.querySelector('[data-focus=\"nav-mounting\"]').click(),"
                                "scrollTo(0,document.body.scrollHeight/2),1)"},
        {"summary", "(document.querySelector('[data-focus=\"nav-summary\"]').click(),"
                    "scrollTo(0,document.body.scrollHeight),1)"},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        ASSERT_EQ(Js(v.script), "1");
        WaitFrame();
        EXPECT_EQ(InView("btn-next"), "in view");
        EXPECT_EQ(InView("btn-decode"), "in view");
        EXPECT_EQ(Js("document.documentElement.scrollWidth<=innerWidth"), "true")
            << "no sideways scrolling";
    }
    Js("(document.querySelector('[data-focus=\"nav-mounting\"]').click(),scrollTo(0,0),1)");
    Screenshot("movie-zoom200-top");
    Js("(scrollTo(0,document.body.scrollHeight/2),1)");
    Screenshot("movie-zoom200-middle");
    EXPECT_EQ(SeriousViolations(), "");

    // A narrow window at normal zoom.
    m_dlg->GetPlayer().Zoom(100);
    wxWebView* view = m_dlg->GetPlayer().GetView();
    view->SetSize(view->GetPosition().x, view->GetPosition().y, 700, 600);
    ASSERT_TRUE(PumpUntil([&] { return Js("innerWidth") == "700"; }, 5000)) << Js("innerWidth");
    Js("(scrollTo(0,0),1)");
    WaitFrame();
    EXPECT_EQ(InView("btn-next"), "in view");
    EXPECT_EQ(InView("btn-decode"), "in view");
    EXPECT_EQ(Js("document.documentElement.scrollWidth<=innerWidth"), "true");
    Screenshot("movie-700px");
}

TEST_F(MovieAccessTest, DarkThemeFollowsTheDesktopAndKeepsItsContrast) {
    const CDarkDesktop dark;
    StartReady();
    ASSERT_EQ(Js("matchMedia('(prefers-color-scheme: dark)').matches"), "true");
    EXPECT_EQ(Js("getComputedStyle(document.body).backgroundColor"), "rgb(17, 23, 30)");
    EXPECT_EQ(SeriousViolations(), "");
    double lowest = LowestContrast();
    Js("(BX.app.session.choose('type','S'),BX.app.session.setRequirement('orientation','V'),"
       "document.querySelector('[data-focus=\"nav-mounting\"]').click(),1)");
    EXPECT_EQ(SeriousViolations(), "");
    lowest = std::min(lowest, LowestContrast());
    Screenshot("movie-dark-step");
    Js("(BX.app.session.applyCode('TNS-32-5-500-A1-L-B-3'),"
       "document.querySelector('[data-focus=\"nav-summary\"]').click(),1)");
    EXPECT_EQ(SeriousViolations(), "");
    lowest = std::min(lowest, LowestContrast());
    Screenshot("movie-dark-summary");
    EXPECT_GE(lowest, 4.5);
    std::printf("lowest text contrast in these views (dark): %.2f:1 at %s\n", lowest,
                m_lowestAt.c_str());
}

TEST_F(MovieAccessTest, ASecondCatalogMakesAnotherSeriesMovie) {
    // The same movie sources built with another series' catalog: everything it offers and
    // writes comes from that catalog.
    std::filesystem::copy_file(BRENNIX_SECOND_MOVIE, m_dir / "Brennix.html",
                               std::filesystem::copy_options::overwrite_existing);
    StartReady();
    EXPECT_EQ(Js("document.title"), "KELVA-G Gripper Selection");
    EXPECT_EQ(Js("document.getElementById('title').textContent"), "KELVA-G Gripper Selection");
    EXPECT_EQ(Js("document.querySelectorAll('#steps li').length"), "4"); // three steps, summary
    EXPECT_EQ(Js("document.getElementById('req-force-label').textContent"),
              "Gripping force needed");

    // A requirement rules out the small bore, with the catalog's own reason.
    Js("(document.getElementById('req-force').value='120',"
       "document.getElementById('req-force').dispatchEvent(new Event('change')),1)");
    EXPECT_EQ(Js("document.getElementById('why-bore-16').textContent.trim()"),
              "Needed 120 N, this bore grips with 40 N. Change: Gripping force needed");
    EXPECT_EQ(SeriousViolations(), "");
    // Printed now, the record says it is no order and shows no part number.
    const std::string draft = Js(kPrinted + std::string(".textContent"));
    EXPECT_NE(draft.find("INCOMPLETE – not orderable"), std::string::npos) << draft;
    EXPECT_EQ(draft.find("KG"), std::string::npos) << "no model code in: " << draft;

    // Choosing the first available option at each step completes the selection.
    for (int i = 0; i < 3; ++i)
        Js("(document.querySelector('.opt-radio[tabindex=\"0\"]').parentNode.click(),1)");
    EXPECT_EQ(Js("BX.app.ui.state.view"), "summary");
    const std::string data = Js("BX.app.session.data()");
    EXPECT_NE(data.find("<catalog id=\"KELVA-G\" version=\"1.0\"/><code>KG25-2-N</code>"),
              std::string::npos)
        << data;
    // A complete record: code, date, catalog, and each requirement against what the
    // selection offers.
    const std::string record = Js(kPrinted + std::string(".innerText"));
    for (const char* part : {"KG25-2-N", "Printed 20", "Catalog KELVA-G version 1.0",
                             "Not enough force 120 / 160 N = 75 %"})
        EXPECT_NE(record.find(part), std::string::npos) << part << " in:\n" << record;
    EXPECT_EQ(record.find("INCOMPLETE"), std::string::npos);
    Screenshot("movie-second-catalog");

    // Copy code puts the code on the clipboard and says so.
    Js("(document.getElementById('btn-copy').click(),1)");
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Js("document.getElementById('message').textContent")
                       .find("Model code copied: KG25-2-N") == 0;
        },
        3000))
        << Js("document.getElementById('message').textContent");
    std::string copied;
    if (wxTheClipboard->Open()) {
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text))
            copied = text.GetText().utf8_string();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(copied, "KG25-2-N");

    // Through the host and back.
    SetVar("_level0.LoadSave.exFunc.nNew", "1");
    EXPECT_TRUE(PumpUntil([&] { return Js("BX.app.session.data()").empty(); }, 3000));
    SetVar("_level0.LoadSave.exFunc.nLoad", data);
    EXPECT_TRUE(PumpUntil([&] { return Js("BX.app.session.data()") == data; }, 3000));
}

TEST_F(MovieAccessTest, ThePagePolicyRefusesEvalWhileTheHostStillDrivesTheMovie) {
    StartReady();
    // The page's policy is in force in the engine: no text becomes code.
    EXPECT_EQ(Js("(function(){try{eval('1');return 'ran';}catch(e){return e.name;}})()"),
              "EvalError");
    EXPECT_EQ(Js("(function(){try{return new Function('return 1')();}catch(e){return e.name;}})()"),
              "EvalError");
    // The host's own calls do not go through eval and still work.
    EXPECT_EQ(Var(kLoadFlag), "true");
    Js("BX.app.session.applyCode('TNR-40-10-300-M2-F-B-R3')");
    SetVar("_level0.LoadSave.exFunc.nNew", "1");
    EXPECT_TRUE(PumpUntil([&] { return Js("BX.app.session.isEmpty()") == "true"; }, 3000));
}

TEST(ContrastFormula, GivesTheRatiosWorkedByHand) {
    // Black on white is 21:1 by definition; #767676 on white is the grey commonly quoted
    // as the lightest passing 4.5:1 ((1.05) / (0.1812 + 0.05) = 4.54).
    EXPECT_NEAR(Contrast("rgb(0, 0, 0)", "rgb(255, 255, 255)"), 21.0, 1e-9);
    EXPECT_NEAR(Contrast("rgb(255, 255, 255)", "rgb(118, 118, 118)"), 4.54, 0.01);
}

TEST_F(MovieAccessTest, AfterTypingTabAndShiftTabGoOnToTheNextControl) {
    StartReady();
    GiveKeyboard();
    CountInput();
    struct Case {
        const char* field;
        const char* value;
        int modifiers;
    };
    const Case cases[] = {
        {"req-load", "12", wxMOD_NONE},      {"req-load", "12", wxMOD_SHIFT},
        {"req-speed", "300", wxMOD_NONE},    {"req-speed", "300", wxMOD_SHIFT},
        {"req-stroke", "300", wxMOD_NONE},   {"req-stroke", "300", wxMOD_SHIFT},
        {"req-accel", "2", wxMOD_NONE},      {"req-accel", "2", wxMOD_SHIFT},
        {"req-life", "5000", wxMOD_NONE},    {"req-overhang", "50", wxMOD_NONE},
        {"req-overhang", "50", wxMOD_SHIFT}, {"code-input", "TNR", wxMOD_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.modifiers ? " Shift+Tab" : " Tab"));
        // Where the key goes from the untouched field is where it must go after typing.
        Js("(BX.app.session.newSelection(),1)");
        Js("document.getElementById('" + std::string(c.field) + "').focus()");
        const std::string expected = Press(WXK_TAB, c.modifiers);
        ASSERT_NE(expected, "BODY");
        Js("(BX.app.session.newSelection(),1)");
        TypeInto(c.field, c.value);
        EXPECT_EQ(Press(WXK_TAB, c.modifiers), expected);
        if (std::string(c.field).rfind("req-", 0) == 0) {
            EXPECT_EQ(
                Js("String(BX.app.session.sel.reqs['" + std::string(c.field).substr(4) + "'])"),
                c.value);
        }
    }
}

TEST_F(MovieAccessTest, OneClickAfterTypingTakesEffect) {
    StartReady();
    GiveKeyboard();
    CountInput();
    struct Case {
        const char* what;
        const char* before; // script that sets the scene
        const char* target; // what is clicked
        const char* result; // expression that must hold afterwards
    };
    const Case cases[] = {
        {"an option card", "1", ".option:has([data-focus=\"opt-type-R\"])",
         "BX.app.session.sel.choices.type==='R'"},
        {"an Orientation chip", "1", "[data-focus=\"req-orientation-V\"]",
         "BX.app.session.sel.reqs.orientation==='V'"},
        {"a step in the list", "1", "[data-focus=\"nav-size\"]", "BX.app.ui.state.view==='size'"},
        {"Compare candidates", "(document.querySelector('[data-focus=\"nav-summary\"]').click(),1)",
         "[data-focus=\"compare\"]", "BX.app.ui.state.compare===true"},
        {"Next", "1", "#btn-next", "BX.app.ui.state.view==='size'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Js("(BX.app.session.newSelection(),BX.app.ui.state.compare=false,BX.app.ui.render(),1)");
        ASSERT_EQ(Js(c.before), "1");
        TypeInto("req-stroke", "250");
        ClickOn(c.target);
        EXPECT_EQ(Js(c.result), "true") << Js("BX.app.ui.state.view") << Js(kFocused);
        EXPECT_EQ(Js("BX.app.session.sel.reqs.stroke"), "250") << "the typed value counts too";
    }
}

TEST_F(MovieAccessTest, EachChangeIsSaidOnceInTheLiveRegion) {
    StartReady();
    GiveKeyboard();
    CountInput();
    ListenToAnnouncements();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> said; // the start of each line said, in order
    };
    const Step steps[] = {
        {"a code refused",
         [&] {
             TypeInto("code-input", "TNX");
             Press(WXK_RETURN);
         },
         {"The code was not applied"}},
        {"a requirement chosen while that message stands",
         [&] { ClickOn("[data-focus=\"req-orientation-H\"]"); },
         {}},
        {"another step shown", [&] { ClickOn("[data-focus=\"nav-lead\"]"); }, {}},
        {"undo", [&] { Press('z', wxMOD_CONTROL); }, {"Undone: Orientation: not set."}},
        {"redo", [&] { Press('y', wxMOD_CONTROL); }, {"Redone: Orientation: Horizontal."}},
        {"a requirement refused",
         [&] {
             TypeInto("req-life", "5");
             Press(WXK_RETURN);
         },
         {"Required life: Enter a value from 100 to 100,000 km."}},
        {"the same value confirmed again",
         [&] { Press(WXK_RETURN); },
         {"Required life: Enter a value from 100 to 100,000 km."}},
        {"a complete code applied",
         [&] {
             TypeInto("code-input", "TNR-40-10-300-M2-F-B-R3");
             Press(WXK_RETURN);
         },
         {"Code applied.", "Selection complete."}},
        {"undo from the summary",
         [&] {
             Js("document.getElementById('content-title').focus()");
             Press('z', wxMOD_CONTROL);
         },
         {"Undone: Type: not set, Size: not set, ", "Selection incomplete."}},
        {"the language switched", [&] { ClickOn("#btn-lang"); }, {}},
        {"redo in Japanese",
         [&] { Press('y', wxMOD_CONTROL); },
         {"やり直しました（タイプ：R ", "選定が完了しました。"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const std::vector<std::string> said = Said();
        ASSERT_EQ(said.size(), step.said.size()) << ::testing::PrintToString(said);
        for (std::size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i].rfind(step.said[i], 0), 0u) << said[i];
    }
}

TEST_F(MovieAccessTest, AtFourTimesTheZoomThePageScrollsWithNothingStuckInTheWay) {
    StartReady();
    m_dlg->GetPlayer().Zoom(400);
    ASSERT_TRUE(PumpUntil([&] { return Js("innerWidth+'x'+innerHeight") == "250x150"; }, 5000))
        << Js("innerWidth+'x'+innerHeight");
    // Everything that stays on screen while the page scrolls, together.
    const char* stuck = "Array.from(document.querySelectorAll('*')).filter(function(e){"
                        "var p=getComputedStyle(e).position;return p==='sticky'||p==='fixed';})"
                        ".reduce(function(a,e){return a+e.getBoundingClientRect().height;},0)";
    struct View {
        const char* what;
        const char* script;
        const char* element;
    };
    const View views[] = {
        {"first step", "1", "document.querySelector('.opt-title')"},
        {"a step's reasons",
         "(BX.app.session.choose('type','S'),"
         "document.querySelector('[data-focus=\"nav-mounting\"]').click(),1)",
         "document.querySelector('.why-line')"},
        {"summary", "(document.querySelector('[data-focus=\"nav-summary\"]').click(),1)",
         "document.querySelector('.status')"},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        ASSERT_EQ(Js(v.script), "1");
        EXPECT_EQ(Js(std::string(stuck) + "<innerHeight/2"), "true") << Js(stuck);
        Js(std::string("(") + v.element + ".scrollIntoView({block:'start'}),1)");
        EXPECT_EQ(InViewOf(v.element), "in view");
    }
    Screenshot("movie-zoom400");
}

TEST_F(MovieAccessTest, ForcedColoursMarkTheChosenAndTheCurrent) {
    StartReady();
    Js("(BX.app.session.setRequirement('orientation','H'),BX.app.session.choose('type','R'),"
       "document.querySelector('[data-focus=\"nav-type\"]').click(),1)");
    ApplyMedia("forced-colors");
    struct Case {
        const char* what;
        const char* element;
        const char* property; // of the element, or of its ::before when starting with "::"
        const char* shown;    // the value when chosen or current
        const char* other;    // the same for one that is not
    };
    const Case cases[] = {
        {"chip outline", "[data-focus=\"req-orientation-H\"]", "outlineStyle", "solid",
         "[data-focus=\"req-orientation-V\"]"},
        {"chip mark", "[data-focus=\"req-orientation-H\"]", "::content", "\"✓ \"",
         "[data-focus=\"req-orientation-V\"]"},
        {"current step outline", "[data-focus=\"nav-type\"]", "outlineStyle", "solid",
         "[data-focus=\"nav-size\"]"},
        {"chosen card outline", ".option.selected", "outlineStyle", "solid",
         ".option:not(.selected)"},
        {"chosen card mark", ".option.selected .opt-title", "::content", "\"✓ \"",
         ".option:not(.selected) .opt-title"},
    };
    auto value = [&](const std::string& selector, const std::string& property) {
        const bool before = property.rfind("::", 0) == 0;
        return Js("getComputedStyle(document.querySelector('" + selector + "')," +
                  (before ? "'::before'" : "null") + ")." +
                  (before ? property.substr(2) : property));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value(c.element, c.property), c.shown);
        EXPECT_NE(value(c.other, c.property), c.shown);
    }
}

TEST_F(MovieAccessTest, ThePrintIsLightWholeAndSaysTheWarningInWords) {
    // A dark desktop: paper stays white with dark ink.
    const CDarkDesktop dark;
    StartReady();
    ASSERT_EQ(Js("matchMedia('(prefers-color-scheme: dark)').matches"), "true");
    // A payload at its limit: a row close to the limit, and the curve with its point.
    Js("(['load','30','speed','300','orientation','H','accel','2'].forEach(function(v,i,a){"
       "if(i%2===0)BX.app.session.setRequirement(v,a[i+1]);}),"
       "BX.app.session.applyCode('TNR-40-10-300-M2-F-B-R3'),BX.app.ui.render(),1)");
    Js(kPrinted);
    ApplyMedia("print");
    const std::string paper = "rgb(255, 255, 255)";
    EXPECT_EQ(Js("getComputedStyle(document.body).backgroundColor"), paper);
    struct Ink {
        const char* what;
        const char* selector;
        const char* property;
        double least; // 4.5:1 for text, 3:1 for graphics
    };
    const Ink inks[] = {
        {"close to the limit", "#print-sheet table.margins tr.warn td", "color", 4.5},
        {"table text", "#print-sheet .kv td", "color", 4.5},
        {"curve", "#print-sheet svg.curve .line", "stroke", 3.0},
        {"operating point", "#print-sheet svg.curve .point", "fill", 3.0},
        {"axis labels", "#print-sheet svg.curve .tick", "fill", 4.5},
    };
    for (const Ink& ink : inks) {
        SCOPED_TRACE(ink.what);
        const std::string colour = Js("getComputedStyle(document.querySelector('" +
                                      std::string(ink.selector) + "'))." + ink.property);
        EXPECT_GE(Contrast(colour, paper), ink.least) << colour;
    }
    // The warning in words, seen on paper.
    EXPECT_EQ(Js("(function(){var e=document.querySelector('#print-sheet tr.warn .warn-note');"
                 "return e.getBoundingClientRect().width>1&&e.textContent;})()"),
              " (close to the limit)");
    // Tables and the curve are kept whole where they fit; a heading stays with its table.
    EXPECT_EQ(Js("Array.from(document.querySelectorAll('#print-sheet table, #print-sheet "
                 "figure')).every(function(t){return getComputedStyle(t).breakInside==="
                 "'avoid';})"),
              "true");
    EXPECT_EQ(Js("getComputedStyle(document.querySelector('#print-sheet h2')).breakAfter"),
              "avoid");
    // Computed figures at three significant digits.
    const std::string derived = Js("document.getElementById('print-sheet').innerText");
    // A figure with a decimal point has at most three significant digits.
    EXPECT_EQ(Js("(document.getElementById('print-sheet').innerText.match(/\\d+\\.\\d+/g)||[])"
                 ".filter(function(n){return n.replace('.','').replace(/^0+/,'').length>3;})"
                 ".join(' ')"),
              "")
        << derived;
    Screenshot("movie-print-dark");
}

TEST_F(MovieAccessTest, TheHostPrintsWithTheSheetsMargins) {
    StartReady();
    struct Seen {
        bool printed = false;
        double margins[4] = {0, 0, 0, 0};
    } seen;
    auto* web = WEBKIT_WEB_VIEW(m_dlg->GetPlayer().GetView()->GetNativeBackend());
    // After the host's own handler; stops the print dialog from opening.
    const gulong id = g_signal_connect(
        web, "print",
        G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* op, gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            GtkPageSetup* setup = webkit_print_operation_get_page_setup(op);
            s->printed = true;
            if (setup) {
                s->margins[0] = gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM);
                s->margins[1] = gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM);
                s->margins[2] = gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM);
                s->margins[3] = gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM);
            }
            return TRUE;
        }),
        &seen);
    Js("(document.getElementById('btn-print').click(),1)");
    EXPECT_TRUE(PumpUntil([&] { return seen.printed; }, 5000));
    g_signal_handler_disconnect(web, id);
    for (double mm : seen.margins)
        EXPECT_NEAR(mm, 15.0, 0.01);
    // The page lays its sheet out for the same margins.
    EXPECT_EQ(Js("Array.from(document.styleSheets[0].cssRules).some(function(r){"
                 "return r.media&&r.media.mediaText==='print'&&Array.from(r.cssRules).some("
                 "function(p){return p.cssText.indexOf('@page')===0&&"
                 "p.cssText.indexOf('margin: 15mm')>0;});})"),
              "true");
}

TEST_F(MovieAccessTest, NamesHoldWhatTheControlsShowAndJapaneseWordsStayWhole) {
    StartReady();
    // The language button: its name in the other language, its tool tip in the page's.
    EXPECT_EQ(Js("document.getElementById('btn-lang').getAttribute('lang')"), "null");
    EXPECT_EQ(Js("document.querySelector('#btn-lang [lang]').getAttribute('lang')"), "ja");
    // Change buttons say what they change.
    Js("(BX.app.session.setRequirement('load','120'),BX.app.session.setRequirement('speed',"
       "'1200'),document.querySelector('[data-focus=\"nav-motor\"]').click(),1)");
    EXPECT_EQ(Js("Array.from(document.querySelectorAll('.fix-link')).filter(function(b){"
                 "return b.getAttribute('aria-label').indexOf('Change: '+b.textContent)!==0;})"
                 ".length+' of '+document.querySelectorAll('.fix-link').length"),
              "0 of " + Js("document.querySelectorAll('.fix-link').length"));
    EXPECT_EQ(SeriousViolations(), "");
    Js("(document.getElementById('btn-lang').click(),1)");
    EXPECT_EQ(Js("document.querySelector('#btn-lang [lang]').getAttribute('lang')"), "en");
    EXPECT_EQ(SeriousViolations(), "");
    // Each Japanese label is on one line or breaks between its words, never inside
    // 負荷オフセット.
    EXPECT_EQ(Js("(function(){var e=document.getElementById('req-overhang-label'),"
                 "t=e.firstChild,i=t.data.indexOf('負荷オフセット'),r=document.createRange();"
                 "if(i<0)return 'no word in '+t.data;r.setStart(t,i+2);r.setEnd(t,i+7);"
                 "return new Set(Array.from(r.getClientRects()).map(function(c){"
                 "return Math.round(c.top);})).size;})()"),
              "1");
}

TEST_F(MovieAccessTest, AMessageNeverCoversTheFocusedOption) {
    StartReady();
    GiveKeyboard();
    CountInput();
    struct Case {
        const char* what;
        int key; // pressed on the Slider type option, a choice that clears the mounting
    };
    const Case cases[] = {{"Enter: on to the cleared step", WXK_RETURN},
                          {"Arrow: the next option checked in place", WXK_DOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Js("(BX.app.session.newSelection(),BX.app.session.applyCode('TNR-40-10-300-M2-F-B-R3'),"
           "document.querySelector('[data-focus=\"nav-type\"]').click(),1)");
        Js(std::string("document.querySelector('[data-focus=\"opt-type-") +
           (c.key == WXK_DOWN ? "R" : "S") + "\"]').focus()");
        Press(c.key);
        ASSERT_EQ(Js("BX.app.session.sel.choices.type"), "S");
        ASSERT_NE(Js("document.querySelector('#message .message-box')"), "null")
            << "a message says what was cleared";
        EXPECT_EQ(InViewOf("document.activeElement"), "in view") << Js(kFocused);
    }
}

TEST_F(MovieAccessTest, TheCurveNamesTheRequirementsItStillWaitsFor) {
    StartReady();
    Js("(BX.app.session.applyCode('TNR-40-10-300-M2-F-B-R3'),"
       "document.querySelector('[data-focus=\"nav-summary\"]').click(),1)");
    const char* caption = "document.getElementById('curve-caption').textContent";
    struct Case {
        const char* set; // requirement entered before looking
        const char* value;
        const char* named;    // in the caption
        const char* notNamed; // no longer in it
    };
    const Case cases[] = {
        {nullptr, nullptr, "enter Max. speed", "operating point."},
        {"speed", "300", "enter Load mass", "Max. speed"},
        {"load", "12", "Orientation", "Load mass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set ? c.set : "none");
        if (c.set)
            Js(std::string("(BX.app.session.setRequirement('") + c.set + "','" + c.value +
               "'),BX.app.ui.render(),1)");
        const std::string text = Js(caption);
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        if (c.set) {
            EXPECT_EQ(text.find(c.notNamed), std::string::npos) << text;
        }
    }
    for (const char* r : {"accel", "orientation"})
        Js(std::string("BX.app.session.setRequirement('") + r + "','" + (r[0] == 'a' ? "2" : "H") +
           "')");
    Js("BX.app.ui.render()");
    EXPECT_NE(Js(caption).find("margin"), std::string::npos) << Js(caption);
}

// After start-up the page lays out, off screen, what the web engine is slow to lay out the
// first time (the other language, the summary): none of it is seen, heard or left behind, and
// the page stays as it was. Enter on a button acts once, at once.
TEST_F(MovieAccessTest, TheWarmUpLeavesThePageAsItWasAndEnterOnAButtonActsOnce) {
    StartReady();
    ListenToAnnouncements();
    const char* state = "[document.title,document.documentElement.lang,BX.app.ui.state.lang,"
                        "document.getElementById('app').innerHTML.length,"
                        "document.body.children.length].join('|')";
    const std::string before = Js(state);
    ASSERT_TRUE(PumpUntil([&] { return Js("BX.app.ui.idle") == "true"; }, 20000));
    EXPECT_EQ(Js(state), before);
    EXPECT_EQ(Js("document.querySelectorAll('.warm-up').length"), "0");
    EXPECT_EQ(Said(), std::vector<std::string>{});

    GiveKeyboard();
    CountInput();
    const std::string lang = Js("document.documentElement.lang");
    Js("document.getElementById('btn-lang').focus()");
    EXPECT_EQ(Press(WXK_RETURN), "btn-lang");
    EXPECT_NE(Js("document.documentElement.lang"), lang) << "switched once, not twice";
    Js("document.querySelector('[data-focus=\"nav-summary\"]').focus()");
    EXPECT_EQ(Press(WXK_RETURN), "nav-summary");
    EXPECT_EQ(Js("document.querySelector('.step-link.summary').getAttribute('aria-current')"),
              "step");
    Js("document.querySelector('[data-focus=\"compare\"]').focus()");
    EXPECT_EQ(Press(WXK_RETURN), "compare");
    EXPECT_EQ(Js("document.querySelector('[data-focus=\"compare\"]')"
                 ".getAttribute('aria-expanded')"),
              "true");
}

TEST_F(MovieAccessTest, ArrowKeysCheckTheRadioTheyLandOn) {
    StartReady();
    GiveKeyboard();
    CountInput();
    struct Case {
        const char* what;
        const char* scene; // script run on a new selection
        const char* start; // the radio focused first
        int key;
        const char* focused; // then
        const char* holds;   // expression that must hold
        bool checked;        // whether the focused radio is checked
    };
    const Case cases[] = {
        {"Orientation: right from not set", "1", "req-orientation-null", WXK_RIGHT,
         "req-orientation-H", "BX.app.session.sel.reqs.orientation==='H'", true},
        {"Orientation: End", "1", "req-orientation-null", WXK_END, "req-orientation-V",
         "BX.app.session.sel.reqs.orientation==='V'", true},
        {"Type: down from the first", "1", "opt-type-R", WXK_DOWN, "opt-type-S",
         "BX.app.session.sel.choices.type==='S'&&BX.app.ui.state.view==='type'", true},
        {"Type: Home", "1", "opt-type-G", WXK_HOME, "opt-type-R",
         "BX.app.session.sel.choices.type==='R'&&BX.app.ui.state.view==='type'", true},
        {"an option that is not available takes only the focus",
         "(BX.app.session.setRequirement('load','150'),BX.app.session.setRequirement("
         "'orientation','H'),BX.app.ui.render(),1)",
         "opt-type-R", WXK_DOWN, "opt-type-S", "BX.app.session.sel.choices.type===undefined",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Js("(BX.app.session.newSelection(),1)");
        ASSERT_EQ(Js(c.scene), "1");
        Js("document.querySelector('[data-focus=\"" + std::string(c.start) + "\"]').focus()");
        EXPECT_EQ(Press(c.key), c.focused);
        EXPECT_EQ(Js(c.holds), "true");
        EXPECT_EQ(Js("document.activeElement.getAttribute('aria-checked')"),
                  c.checked ? "true" : "false");
    }
}
