#include "bridge/ShockwaveFlash.h"

#include "app/DesktopServices.h"
#include "app/ErrorLog.h"
#include "app/TextUtil.h"
#include "bridge/BridgeScript.h"
#include "bridge/EngineScript.h"
#include "bridge/Json.h"
#include "dialogs/PlayerRequirement.h"

#include <wx/filesys.h>
#include <wx/uri.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <clocale>
#include <cstring>
#include <gdk/gdkx.h>

namespace {

// The page posts to window.webkit.messageHandlers.<name>; the bridge wraps it as
// window.brennix.
constexpr const char* kHandlerName = "brennixHost";

// Compares addresses without their fragment and with %-escapes undone, so the engine's
// spelling of a file: URL matches ours.
std::string normalise_url(const wxString& url) {
    wxString u = url.BeforeFirst('#');
    return wxURI::Unescape(u).utf8_string();
}

const char* request_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    return request ? webkit_uri_request_get_uri(request) : nullptr;
}

// A web link the user clicked: the only thing the player ever hands to the browser.
bool is_clicked_web_link(WebKitNavigationAction* action) {
    const char* uri = request_uri(action);
    return uri && webkit_navigation_action_is_user_gesture(action) && IsWebAddress(uri);
}

// The engine asks for a new window (window.open on a click). Creating none is the only safe
// answer: the view must never be handed back as the new window.
WebKitWebView* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<CShockwaveFlash*>(data);
    if (is_clicked_web_link(action))
        self->_OpenOutside(request_uri(action));
    return nullptr;
}

// Every navigation of the view and of its frames, and every link into a new window, is
// decided here: the view shows the movie and nothing else.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<CShockwaveFlash*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE; // responses: the engine's own handling
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = request_uri(action);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        self->_IsMoviePlace(wxString::FromUTF8(uri))) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (is_clicked_web_link(action) &&
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
        self->_OpenOutside(uri);
    return TRUE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value))
        return; // the bridge posts texts only
    char* text = jsc_value_to_string(value);
    static_cast<CShockwaveFlash*>(data)->_OnScriptMessage(wxString::FromUTF8(text ? text : ""));
    g_free(text);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    static_cast<CShockwaveFlash*>(data)->_OnEngineEnded(static_cast<int>(reason));
}

// Whether an XIM server runs on the display: servers list themselves in the root window's
// XIM_SERVERS and own the selection each names.
bool xim_server_runs(Display* display) {
    const Atom list = XInternAtom(display, "XIM_SERVERS", True);
    if (list == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1024, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success)
        return false;
    bool runs = false;
    if (data && type == XA_ATOM && format == 32) {
        const auto* servers = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !runs; ++i)
            runs = XGetSelectionOwner(display, servers[i]) != None;
    }
    if (data)
        XFree(data);
    return runs;
}

// Whether GTK will use XIM: asked for by name, or its own choice for the locale (the XIM
// module is the default for these languages).
bool gtk_uses_xim() {
    const char* asked = g_getenv("GTK_IM_MODULE");
    if (asked && *asked)
        return std::strcmp(asked, "xim") == 0;
    gchar* setting = nullptr;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-im-module", &setting, nullptr);
    const bool set = setting && *setting;
    const bool xim =
        set && std::strncmp(setting, "xim", 3) == 0 && (setting[3] == '\0' || setting[3] == ':');
    g_free(setting);
    if (set)
        return xim;
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (!ctype)
        return false;
    for (const char* lang : {"ja", "ko", "zh", "th"})
        if (std::strncmp(ctype, lang, 2) == 0 &&
            (ctype[2] == '\0' || ctype[2] == '_' || ctype[2] == '.' || ctype[2] == '@'))
            return true;
    return false;
}

// The page prints its record with the sheet's margins; the engine would take the toolkit's
// default page (about 6 mm) and ignore the page's own. The print dialog can still change them.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer) {
    GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation);
    GtkPageSetup* own = setup ? gtk_page_setup_copy(setup) : gtk_page_setup_new();
    const double mm = CShockwaveFlash::kPrintMarginMm;
    gtk_page_setup_set_top_margin(own, mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(own, mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(own, mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(own, mm, GTK_UNIT_MM);
    webkit_print_operation_set_page_setup(operation, own);
    g_object_unref(own);
    return FALSE; // the engine's own print dialog follows
}

} // namespace

CShockwaveFlash::CShockwaveFlash() : m_alive(std::make_shared<bool>(true)) {}

CShockwaveFlash::~CShockwaveFlash() {
    *m_alive = false;
    _ReleaseContent();
}

void CShockwaveFlash::_ReleaseContent() {
    if (!m_pContent)
        return;
    g_signal_handlers_disconnect_matched(m_pContent, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         this);
    g_object_unref(m_pContent);
    m_pContent = nullptr;
}

bool CShockwaveFlash::Create(wxWindow* pParent, int nId, const wxRect& rect) {
    ChoosePainting();
    ChooseInputMethod();
    wxWebView* view = wxWebView::New(pParent, nId, wxWebViewDefaultURLStr, rect.GetPosition(),
                                     rect.GetSize(), wxWebViewBackendDefault, wxWANTS_CHARS);
    if (!view) {
        m_nCreateFailure = kCreateNoObject;
        return false;
    }
    m_pView = view;
    view->EnableContextMenu(false);
    view->EnableHistory(false);
    // The page's messages come straight from the engine: the toolkit's own handler would
    // first run a script in the blank page and wait for the engine to start to answer it,
    // holding the movie's load (and the window) that long.
    auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
    WebKitUserContentManager* content =
        web && WEBKIT_IS_WEB_VIEW(web) ? webkit_web_view_get_user_content_manager(web) : nullptr;
    if (!content ||
        !webkit_user_content_manager_register_script_message_handler(content, kHandlerName) ||
        !view->AddUserScript(wxString::FromUTF8(BridgeScript(m_announced)),
                             wxWEBVIEW_INJECT_AT_DOCUMENT_START)) {
        m_pView = nullptr;
        view->Destroy();
        m_nCreateFailure = kCreateFailed;
        return false;
    }
    m_pContent = g_object_ref(content);
    g_signal_connect(content, (std::string("script-message-received::") + kHandlerName).c_str(),
                     G_CALLBACK(on_script_message), this);
    _HookEngine();
    view->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
        if (_IsMovieShown())
            m_bMovieStarted = true;
        e.Skip();
    });
    // The view goes with its parent window; forget it then.
    view->Bind(wxEVT_DESTROY, [this, view](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == view) {
            m_pView = nullptr;
            _ReleaseContent();
        }
        e.Skip();
    });
    return true;
}

void CShockwaveFlash::_HookEngine() {
    auto* web = static_cast<WebKitWebView*>(m_pView->GetNativeBackend());
    if (!web || !WEBKIT_IS_WEB_VIEW(web))
        return;
    // The toolkit's own new-window handler hands the view itself back to the engine, which
    // the engine does not survive, and its navigation handler lets through what the view
    // must not show: replace both.
    for (const char* signal : {"create", "decide-policy"})
        g_signal_handlers_disconnect_matched(
            web, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
            g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr, m_pView);
    g_signal_connect(web, "create", G_CALLBACK(on_create), this);
    g_signal_connect(web, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(web, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

    // The page takes no drops (it would open a dropped file as a page, or swallow it and tell
    // the drag source it was taken): a drop on the movie goes to the window around it.
    gtk_drag_dest_unset(GTK_WIDGET(web));

    g_signal_connect(web, "print", G_CALLBACK(on_print), this);

    WebKitSettings* settings = webkit_web_view_get_settings(web);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
}

void CShockwaveFlash::ChoosePainting() {
    // Without a compositing manager (plain window managers, VNC, virtual displays) the
    // engine's accelerated mode leaves covered parts of the page unpainted; draw in software
    // there. The engine takes this from its environment when it makes its shared context and
    // a view's settings; setting the policy on a view whose engine has started restarts the
    // engine, and a page load close behind is lost with the old one. A choice made in the
    // environment already stands.
    static bool s_bChosen = false;
    if (s_bChosen)
        return;
    s_bChosen = true;
    GdkScreen* screen = gdk_screen_get_default();
    if (screen && !gdk_screen_is_composited(screen))
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
}

bool CShockwaveFlash::_HasXimServer() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) && xim_server_runs(GDK_DISPLAY_XDISPLAY(display));
}

void CShockwaveFlash::ChooseInputMethod() {
    static bool s_bChosen = false;
    if (s_bChosen)
        return;
    s_bChosen = true;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || !gtk_uses_xim() || _HasXimServer())
        return;
    // GTK's own context: typing and compose keys as before, without the engine stopping.
    g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
}

void CShockwaveFlash::CallWhenIdle(std::function<void()> fn) {
    if (IsBusy() || !m_pView) {
        m_whenIdle.push_back(std::move(fn));
        return;
    }
    auto alive = m_alive;
    m_pView->CallAfter([alive, fn = std::move(fn)] {
        if (*alive)
            fn();
    });
}

void CShockwaveFlash::Detach() {
    if (m_pView) {
        if (auto* web = static_cast<WebKitWebView*>(m_pView->GetNativeBackend()))
            g_signal_handlers_disconnect_matched(web, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                 this);
    }
    _ReleaseContent();
    m_pView = nullptr;
    m_heldEvents.clear();
    m_nHeldBytes = 0;
}

void CShockwaveFlash::SetEventHandlers(FSCommandHandler onFSCommand, FlashCallHandler onFlashCall) {
    m_onFSCommand = std::move(onFSCommand);
    m_onFlashCall = std::move(onFlashCall);
}

void CShockwaveFlash::LoadMovie(int /*nLayer*/, const std::string& strPath) {
    if (!m_pView)
        return;
    m_strMovieUrl =
        wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(strPath))).utf8_string();
    m_bMovieStarted = false;
    m_pView->LoadURL(wxString::FromUTF8(m_strMovieUrl));
}

void CShockwaveFlash::Reload() {
    if (!m_pView || m_strMovieUrl.empty())
        return;
    m_bEngineEnded = false;
    m_bMovieStarted = false;
    // A new load starts a new engine process.
    m_pView->LoadURL(wxString::FromUTF8(m_strMovieUrl));
}

void CShockwaveFlash::_OnEngineEnded(int nReason) {
    if (m_bEngineEnded || !m_pView)
        return;
    m_bEngineEnded = true;
    m_bMovieStarted = false;
    const char* why = nReason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed or was killed"
                      : nReason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                            : "was ended";
    LogReport(g_ErrorLog, BRX_SITE, "CShockwaveFlash::OnWebProcessTerminated()",
              "web-process-terminated", std::string("The movie's web engine ") + why + ".");
    // Not from inside the engine's signal: the handler shows boxes and loads the movie again.
    auto alive = m_alive;
    m_pView->CallAfter([this, alive] {
        if (*alive && m_bEngineEnded && m_onEngineEnded)
            m_onEngineEnded();
    });
}

void CShockwaveFlash::Zoom(int nFactor) {
    if (!m_pView)
        return;
    // As with the original player, 0 means the movie's own size.
    const float factor = nFactor > 0 ? static_cast<float>(nFactor) / 100.0f : 1.0f;
    if (m_pView->CanSetZoomType(wxWEBVIEW_ZOOM_TYPE_LAYOUT))
        m_pView->SetZoomType(wxWEBVIEW_ZOOM_TYPE_LAYOUT);
    m_pView->SetZoomFactor(factor);
}

void CShockwaveFlash::StopPlay() {
    // A movie that has not started yet has nothing playing: the call would only wait for the
    // engine to start (holding the window's start-up), and then find the blank page.
    if (!m_bMovieStarted)
        return;
    _Run("h ? h.stopPlay() : ''");
}

void CShockwaveFlash::SetVariable(const std::string& strName, const std::string& strValue) {
    // Before the movie's page exists there is nothing to receive the value: it is dropped,
    // as it was with a player that had not loaded its movie yet.
    _Run("h ? h.setVariable(" + JsonQuote(strName) + "," + JsonQuote(strValue) + ") : ''");
}

std::string CShockwaveFlash::GetVariable(const std::string& strName) {
    return _Run("h ? h.getVariable(" + JsonQuote(strName) + ") : ''");
}

std::string CShockwaveFlash::CallFunction(const std::string& strRequest) {
    return _Run("h ? h.callFunction(" + JsonQuote(strRequest) +
                ") : (function(){throw new Error('the movie is not loaded');})()");
}

// Runs an expression over h (the bridge's host side, or undefined before the movie's page
// exists). The answer comes back as ["ok", text] or ["error", message]. The wait runs the
// event loop, like any modal wait, and ends at the call's bound.
std::string CShockwaveFlash::_Run(const std::string& strExpression) {
    // Before LoadMovie the view holds a blank page without the movie: a call would only wait
    // for the engine to start, and then find nothing.
    if (!m_pView || m_strMovieUrl.empty())
        return {};
    if (IsBusy())
        throw CMovieCallError("The movie is busy with another call.");
    if (m_bEngineEnded)
        throw CMovieCallError("The movie's web engine has ended.");
    const std::string script =
        "(function(){try{var b=window.brennix,h=b&&b.__host;"
        "return JSON.stringify(['ok',String(" +
        strExpression +
        ")]);}catch(e){return JSON.stringify(['error',String(e&&e.message||e)]);}})()";

    ++m_nScriptDepth;
    auto alive = m_alive;
    const CEngineAnswer answer =
        RunEngineScript(m_pView, script, m_callTimeout, [&] { return !*alive || m_bEngineEnded; });
    if (!*alive)
        throw CMovieCallError("The movie player was closed during a call.");
    --m_nScriptDepth;
    _FlushEvents();
    for (auto& fn : std::exchange(m_whenIdle, {}))
        CallWhenIdle(std::move(fn));
    if (answer.state != CEngineAnswer::Answered && m_bEngineEnded)
        throw CMovieCallError("The movie's web engine ended during a call.");
    switch (answer.state) {
    case CEngineAnswer::Answered:
        break;
    case CEngineAnswer::GaveUp:
        throw CMovieCallError("The movie's web engine ended during a call.");
    case CEngineAnswer::TimedOut:
        throw CMovieTimeoutError("The movie did not answer a call within " +
                                 std::to_string(m_callTimeout.count()) + " ms.");
    case CEngineAnswer::NoEngine:
        throw CMovieCallError("The movie player could not run a call.");
    case CEngineAnswer::Failed:
        throw CMovieCallError("The movie player could not run a call: " +
                              TruncateText(answer.strText, 200));
    }
    const std::string& raw = answer.strText;
    const auto parsed = JsonStringArray(raw);
    if (!parsed || parsed->size() != 2)
        throw CMovieCallError("The movie gave an unreadable answer: " + TruncateText(raw, 200));
    if ((*parsed)[0] != "ok")
        throw CMovieCallError("The movie refused a call: " + (*parsed)[1]);
    return (*parsed)[1];
}

bool CShockwaveFlash::_IsMovieShown() const {
    return m_pView && !m_strMovieUrl.empty() &&
           normalise_url(m_pView->GetCurrentURL()) ==
               normalise_url(wxString::FromUTF8(m_strMovieUrl));
}

void CShockwaveFlash::_OnScriptMessage(const wxString& strMessage) {
    if (!_IsMovieShown())
        return; // only the movie we loaded may raise events
    m_bMovieStarted = true;
    auto items = JsonStringArray(strMessage.utf8_string());
    if (!items || items->empty())
        return;
    std::size_t bytes = 0;
    for (const auto& item : *items)
        bytes += item.size();
    if (m_heldEvents.size() >= kMaxHeldEvents || m_nHeldBytes + bytes > kMaxHeldBytes) {
        // A flood: the movie raises events faster than they can be handled. Drop them, and
        // say so once per flood.
        if (m_nDroppedEvents++ == 0)
            LogReport(g_ErrorLog, BRX_SITE, "CShockwaveFlash::OnMessage()", "m_heldEvents",
                      "The movie raised more events than can be held; later ones are dropped.");
        return;
    }
    m_nHeldBytes += bytes;
    m_heldEvents.push_back(std::move(*items));
    _FlushEvents();
}

void CShockwaveFlash::_FlushEvents() {
    if (IsBusy() || m_bInEvent || m_heldEvents.empty() || !m_pView)
        return;
    // Deliver from the event loop, never from inside the caller's own stack frame.
    auto alive = m_alive;
    m_pView->CallAfter([this, alive] {
        if (!*alive)
            return;
        while (!m_heldEvents.empty() && !IsBusy() && !m_bInEvent) {
            auto items = std::move(m_heldEvents.front());
            m_heldEvents.pop_front();
            for (const auto& item : items)
                m_nHeldBytes -= std::min(m_nHeldBytes, item.size());
            if (m_heldEvents.empty())
                m_nDroppedEvents = 0;
            m_bInEvent = true;
            try {
                _Dispatch(items);
            } catch (...) {
                // Handlers report their own failures; the player only keeps going.
            }
            if (!*alive)
                return;
            m_bInEvent = false;
        }
    });
}

void CShockwaveFlash::_Dispatch(const std::vector<std::string>& items) {
    if (items[0] == "FSCommand" && items.size() == 3) {
        if (m_onFSCommand)
            m_onFSCommand(items[1], items[2]);
    } else if (items[0] == "FlashCall" && items.size() == 2) {
        if (m_onFlashCall)
            m_onFlashCall(items[1]);
    } else if (items[0] == "Variable" && items.size() == 3) {
        if (m_onVariable)
            m_onVariable(items[1], items[2]);
    }
}

bool CShockwaveFlash::_IsMoviePlace(const wxString& strUrl) const {
    if (m_strMovieUrl.empty())
        return strUrl == wxWebViewDefaultURLStr; // the empty page the view starts with
    return normalise_url(strUrl) == normalise_url(wxString::FromUTF8(m_strMovieUrl));
}

void CShockwaveFlash::_OpenOutside(const std::string& strUrl) {
    if (!m_pView)
        return;
    // Not from inside the engine's decision: the browser may take its time to start.
    auto alive = m_alive;
    m_pView->CallAfter([alive, strUrl] {
        if (*alive)
            Desktop().OpenUrl(strUrl);
    });
}
