// Typing into a field of the movie with real X key presses, in the input method set-up the
// test runs under (its environment: the locale, GTK_IM_MODULE): the text arrives and the movie
// goes on painting.

#include "tests/support/MainWindowFixture.h"

#include "app/UiText.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/webview.h>

namespace {

// The colour on the screen at a point, as 0xRRGGBB.
unsigned screen_colour(wxPoint at) {
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, 1, 1);
    if (!pixel)
        return 0xFFFFFFFFu;
    const guchar* p = gdk_pixbuf_get_pixels(pixel);
    const unsigned colour = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    g_object_unref(pixel);
    return colour;
}

void click(Display* display, wxPoint at) {
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void type_key(Display* display, KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

} // namespace

using TypingTest = CMainWindowTest;

TEST_F(TypingTest, TypedTextArrivesAndTheMovieGoesOnPainting) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // The locale as the program sets it up (GTK picks its input method by it).
    SetUpUiLanguage({});
    Start();
    MakeReady();
    // The input method in force: XIM is left only for a display that has an XIM server.
    const char* expected = std::getenv("BRENNIX_EXPECT_IM");
    const char* chosen = g_getenv("GTK_IM_MODULE");
    EXPECT_EQ(std::string(chosen ? chosen : ""), std::string(expected ? expected : ""));
    m_dlg->Raise();
    const wxPoint page = m_dlg->GetPlayer().GetView()->GetScreenPosition();
    const wxPoint field = page + wxPoint(60, 130);
    const wxPoint swatch = page + wxPoint(330, 130);
    ASSERT_TRUE(PumpUntil([&] { return screen_colour(swatch) == 0x0000FFu; }))
        << std::hex << screen_colour(swatch);

    // Into the field, as a user would: click, then keys.
    ASSERT_TRUE(PumpUntil(
        [&] {
            click(display, field);
            WaitLeftButton(false);
            type_key(display, XK_a);
            return PumpUntil([&] { return Var("test.typed") == "a"; }, 1000);
        },
        8000))
        << "the key never reached the field";
    type_key(display, XK_b);
    EXPECT_TRUE(PumpUntil([&] { return Var("test.typed") == "ab"; }, 3000)) << Var("test.typed");

    // The page still paints what changes on it.
    for (const auto& [css, rgb] : {std::pair<const char*, unsigned>{"rgb(255,0,0)", 0xFF0000u},
                                   {"rgb(0,255,0)", 0x00FF00u}}) {
        SCOPED_TRACE(css);
        SetVar("test.colour", css);
        EXPECT_TRUE(PumpUntil([&] { return screen_colour(swatch) == rgb; }, 5000))
            << std::hex << screen_colour(swatch);
    }
}

// An XIM server is found as XIM servers announce themselves: listed in the root window's
// XIM_SERVERS, owning the selection listed. Here the test claims to be one.
TEST(XimServerTest, AServerIsFoundOnlyWhileItOwnsItsListedSelection) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const Window root = DefaultRootWindow(display);
    const Atom list = XInternAtom(display, "XIM_SERVERS", False);
    const Atom server = XInternAtom(display, "@server=brennixtest", False);
    EXPECT_FALSE(CShockwaveFlash::_HasXimServer()) << "this display runs an XIM server already";

    // Listed but not owned: a server that has gone.
    XChangeProperty(display, root, list, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&server), 1);
    XSync(display, False);
    EXPECT_FALSE(CShockwaveFlash::_HasXimServer());

    const Window owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, server, owner, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(CShockwaveFlash::_HasXimServer());

    XDestroyWindow(display, owner); // its selection goes with it
    XDeleteProperty(display, root, list);
    XSync(display, False);
    EXPECT_FALSE(CShockwaveFlash::_HasXimServer());
}
