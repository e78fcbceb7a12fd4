// The floor of start-up: a frame with the program's menus and toolbar and a web view with the
// same bridge, loading the same movie, and nothing else. It writes $BRENNIX_READY_FILE as soon
// as the movie sends its first message (the movie sets its load flag in the same task), which
// no host can notice earlier. tests/bench/startup.sh runs it against the program.
// BRENNIX_BARE_PAINTING=software makes the engine draw in software, as the program does where
// no compositing manager runs (virtual displays), so that the two can be compared like for
// like as well.

#include "app/Resource.h"
#include "bridge/BridgeScript.h"
#include "bridge/MovieContract.h"
#include "res/Pictures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gdk/gdk.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>
#include <wx/webview.h>

namespace {

class CBareApp : public wxApp {
public:
    bool OnInit() override {
        if (argc > 1 && argv[1] == "--composited") {
            // Whether a compositing manager runs on this display (1) or not (0).
            GdkScreen* screen = gdk_screen_get_default();
            std::printf("%d\n", screen && gdk_screen_is_composited(screen) ? 1 : 0);
            return false;
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, "TARVOS-N series Model Selection System",
                                  wxPoint(0, 0), wxSize(1014, 700));
        auto* file = new wxMenu;
        file->Append(WxCommandId(ID_MENU_FILE_NEW), "New\tCtrl+N");
        file->Append(WxCommandId(ID_MENU_FILE_OPEN), "Open...\tCtrl+O");
        file->Append(WxCommandId(ID_MENU_FILE_SAVE), "Save\tCtrl+S");
        file->Append(WxCommandId(ID_MENU_FILE_SAVEAS), "Save As...");
        file->AppendSeparator();
        file->Append(WxCommandId(ID_MENU_EXIT), "Exit");
        auto* help = new wxMenu;
        help->Append(WxCommandId(ID_MENU_ABOUT), "Version Information");
        help->Append(WxCommandId(ID_MENU_SVRFILECHK), "Check for updates");
        auto* bar = new wxMenuBar;
        bar->Append(file, "&File");
        bar->Append(help, "&Help");
        frame->SetMenuBar(bar);
        auto* tools = frame->CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT |
                                           wxTB_HORZ_LAYOUT | wxTB_NODIVIDER);
        tools->SetToolBitmapSize(wxSize(16, 15));
        tools->AddTool(WxCommandId(ID_TOOL_FILE_NEW), "New", LoadResBitmapBundle(IDB_NEW));
        tools->AddTool(WxCommandId(ID_TOOL_FILE_OPEN), "Open", LoadResBitmapBundle(IDB_OPEN));
        tools->AddTool(WxCommandId(ID_TOOL_FILE_SAVE), "Save", LoadResBitmapBundle(IDB_SAVE));
        tools->AddTool(WxCommandId(ID_TOOL_FILE_SAVEAS), "Save As",
                       LoadResBitmapBundle(IDB_SAVEAS));
        tools->Realize();

        if (const char* painting = std::getenv("BRENNIX_BARE_PAINTING");
            painting && std::strcmp(painting, "software") == 0)
            setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        wxWebView* view = wxWebView::New(frame, wxID_ANY, wxWebViewDefaultURLStr, wxPoint(4, 4),
                                         wxSize(1000, 600));
        view->AddScriptMessageHandler("brennixHost");
        view->AddUserScript(wxString::FromUTF8(BridgeScript({movie_contract::kVarLoaded})),
                            wxWEBVIEW_INJECT_AT_DOCUMENT_START);
        view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [this](wxWebViewEvent&) {
            if (m_bReady)
                return;
            m_bReady = true;
            if (const char* ready = std::getenv("BRENNIX_READY_FILE"); ready && *ready)
                std::ofstream(ready) << "ready\n";
        });
        wxString movie = argc > 1 ? argv[1] : wxString();
        if (movie.empty())
            movie =
                wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/Brennix.html";
        view->LoadURL(wxFileSystem::FileNameToURL(wxFileName(movie)));
        frame->Show();
        return true;
    }

private:
    bool m_bReady = false;
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(CBareApp);

int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
