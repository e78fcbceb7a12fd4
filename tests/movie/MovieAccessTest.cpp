// The shipped movie for keyboard, screen reader, zoom and dark-theme users, in the real web
// view under the host: an accessibility check (axe-core), a selection made with keys alone,
// the controls that must stay in view at 200 % zoom and in a narrow window, and screenshots
// of those layouts for a person to look at.

#include "tests/support/MainWindowFixture.h"

#include "tests/support/PageScript.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    std::string SeriousViolations() {
        static const std::string axe =
            read_file(BRENNIX_SOURCE_DIR "/movie/node_modules/axe-core/axe.min.js");
        EXPECT_FALSE(axe.empty()) << "axe-core is missing: run scripts/install-deps.sh";
        if (axe.empty())
            return "no axe-core";
        if (Js("typeof axe") != "object") {
            PumpUntil([&] { return !m_dlg->GetPlayer().IsBusy(); });
            std::string ignored;
            RunPageScript(m_dlg->GetPlayer().GetView(), axe + ";true", &ignored, 20000);
        }
        EXPECT_EQ(Js("typeof axe"), "object");
        Js("(window.__axe=null,axe.run(document,{resultTypes:['violations']}).then(function(r){"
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
        m_dlg->Raise();
        wxWebView* view = m_dlg->GetPlayer().GetView();
        ASSERT_TRUE(PumpUntil(
            [&] {
                // The header bar's own margin: the next Tab goes to its first control.
                m_sim.MouseMove(view->GetScreenRect().GetPosition() + wxPoint(3, 20));
                PumpFor(50);
                m_sim.MouseClick();
                view->SetFocus();
                PumpFor(150);
                return Js("document.hasFocus()") == "true";
            },
            5000));
        Js("document.activeElement&&document.activeElement.blur&&document.activeElement.blur()");
    }

    // One key (with modifiers), then the page's focus.
    std::string Key(int key, int modifiers = wxMOD_NONE) {
        m_sim.Char(key, modifiers);
        PumpFor(120);
        return Js(kFocused);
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
        PumpFor(300);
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
        return Js("(function(){var e=document.getElementById('" + id +
                  "'),r=e.getBoundingClientRect();"
                  "if(r.width===0||r.height===0)return 'not shown';"
                  "if(r.left<0||r.top<0||r.right>innerWidth||r.bottom>innerHeight)"
                  "return 'outside '+JSON.stringify([r.left,r.top,r.right,r.bottom,innerWidth,"
                  "innerHeight]);"
                  "var at=document.elementFromPoint((r.left+r.right)/2,(r.top+r.bottom)/2);"
                  "return at===e||e.contains(at)?'in view':'covered by '+(at&&at.className);})()");
    }

    wxUIActionSimulator m_sim;
};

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
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        ASSERT_EQ(Js(v.script), "1");
        PumpFor(100);
        EXPECT_EQ(SeriousViolations(), "");
        if (v.shot)
            Screenshot(v.shot);
    }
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
    PumpFor(100);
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
        PumpFor(150);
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
    PumpFor(150);
    EXPECT_EQ(InView("btn-next"), "in view");
    EXPECT_EQ(InView("btn-decode"), "in view");
    EXPECT_EQ(Js("document.documentElement.scrollWidth<=innerWidth"), "true");
    Screenshot("movie-700px");
}

TEST_F(MovieAccessTest, DarkThemeFollowsTheDesktopAndKeepsItsContrast) {
    // The web engine takes the dark preference from the toolkit's settings, as a desktop
    // in dark mode sets them.
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    struct Restore {
        GtkSettings* s;
        ~Restore() { g_object_set(s, "gtk-application-prefer-dark-theme", FALSE, nullptr); }
    } restore{settings};
    StartReady();
    ASSERT_EQ(Js("matchMedia('(prefers-color-scheme: dark)').matches"), "true");
    EXPECT_EQ(Js("getComputedStyle(document.body).backgroundColor"), "rgb(17, 23, 30)");
    EXPECT_EQ(SeriousViolations(), "");
    Js("(BX.app.session.choose('type','S'),BX.app.session.setRequirement('orientation','V'),"
       "document.querySelector('[data-focus=\"nav-mounting\"]').click(),1)");
    EXPECT_EQ(SeriousViolations(), "");
    Screenshot("movie-dark-step");
    Js("(BX.app.session.applyCode('TNS-32-5-500-A1-L-B-3'),"
       "document.querySelector('[data-focus=\"nav-summary\"]').click(),1)");
    EXPECT_EQ(SeriousViolations(), "");
    Screenshot("movie-dark-summary");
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
