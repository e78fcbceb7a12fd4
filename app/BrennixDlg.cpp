#include "app/BrennixDlg.h"

#include "app/AppGlobals.h"
#include "app/DesktopServices.h"
#include "app/ErrorLog.h"
#include "app/FileUtil.h"
#include "app/Report.h"
#include "app/Resource.h"
#include "app/ShownText.h"
#include "app/UiText.h"
#include "bridge/InvokeXml.h"
#include "bridge/MovieContract.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/PlayerCheck.h"
#include "res/Pictures.h"
#include "res/StringTable.h"
#include "update/SvrFileChk.h"

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <ctime>
#include <filesystem>

namespace {

using namespace movie_contract;

constexpr const char* kTitle = BRX_TEXT("TARVOS-N series Model Selection System");
constexpr int kWindowWidth = 1014;
constexpr int kWindowExtraHeight = 661;
constexpr int kPlayerWidth = 1000;
constexpr int kPlayerHeight = 600;
// The recovery copy follows the changes at most this often.
constexpr int kRecoveryDelayMs = 2000;

// The document's commands. The menu and the toolbar give each its own id, and a failure is
// reported under the label of the place it came from.
struct CDocCommand {
    int nId;
    const char* szLabel;
    int (CBrennixDoc::*pRequest)();
};
constexpr CDocCommand kDocCommands[] = {
    {ID_MENU_FILE_NEW, "CBrennixDlg::OnMenuFileNew()", &CBrennixDoc::_RequestNew},
    {ID_MENU_FILE_OPEN, "CBrennixDlg::OnMenuFileOpen()", &CBrennixDoc::_RequestOpen},
    {ID_MENU_FILE_SAVE, "CBrennixDlg::OnMenuFileSave()", &CBrennixDoc::_RequestSave},
    {ID_MENU_FILE_SAVEAS, "CBrennixDlg::OnMenuFileSaveAs()", &CBrennixDoc::_RequestSaveAs},
    {ID_TOOL_FILE_NEW, "CBrennixDlg::OnToolFileNew()", &CBrennixDoc::_RequestNew},
    {ID_TOOL_FILE_OPEN, "CBrennixDlg::OnToolFileOpen()", &CBrennixDoc::_RequestOpen},
    {ID_TOOL_FILE_SAVE, "CBrennixDlg::OnToolFileSave()", &CBrennixDoc::_RequestSave},
    {ID_TOOL_FILE_SAVEAS, "CBrennixDlg::OnToolFileSaveAs()", &CBrennixDoc::_RequestSaveAs},
};

// The toolbar's buttons, in order: picture and text (the tip is the command's string).
struct CToolButton {
    int nId;
    int nBitmap;
    const char* szText;
};
constexpr CToolButton kToolButtons[] = {
    {ID_TOOL_FILE_NEW, IDB_NEW, BRX_TEXT("New")},
    {ID_TOOL_FILE_OPEN, IDB_OPEN, BRX_TEXT("Open")},
    {ID_TOOL_FILE_SAVE, IDB_SAVE, BRX_TEXT("Save")},
    {ID_TOOL_FILE_SAVEAS, IDB_SAVEAS, BRX_TEXT("Save As")},
};

} // namespace

// Files dropped on the window go to the window's OnDropFiles.
class CDataFileDropTarget : public wxFileDropTarget {
public:
    explicit CDataFileDropTarget(CBrennixDlg* pDlg) : m_pDlg(pDlg) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        std::vector<std::string> paths;
        for (const wxString& f : files)
            paths.push_back(ToPath(f));
        return m_pDlg->OnDropFiles(paths);
    }

private:
    CBrennixDlg* m_pDlg;
};

CBrennixDlg::CBrennixDlg()
    : m_timerPoll(this, TIMER_LOADPOLL), m_timerIdleWork(this, TIMER_IDLEWORK),
      m_timerLoadAnswer(this, TIMER_LOADANSWER), m_timerRecovery(this, TIMER_RECOVERY) {
    m_hIcon = LoadAppIcon();
}

CBrennixDlg::~CBrennixDlg() {
    m_timerPoll.Stop();
    m_timerIdleWork.Stop();
    m_timerLoadAnswer.Stop();
    m_timerRecovery.Stop();
    // The player's view reports its own destruction to m_swf: let it go while m_swf exists.
    DestroyChildren();
}

bool CBrennixDlg::Create(const std::vector<std::string>& args) {
    m_args = args;
    if (OnCreate() == -1)
        return false;
    if (!wxFrame::Create(nullptr, IDD_BRENNIX_DIALOG, Tr(kTitle), wxDefaultPosition, wxDefaultSize,
                         wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX |
                             wxCLIP_CHILDREN))
        return false;
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { OnTimer(e.GetId()); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (m_bQuitting || !e.CanVeto()) {
            Destroy();
            return;
        }
        // The window is never closed directly: the movie is asked for its data first.
        e.Veto();
        _WhenMovieIdle([this] { OnClose(); });
    });
    for (const CDocCommand& command : kDocCommands)
        _BindCommand(command.nId, [this, nId = command.nId] { OnDocumentCommand(nId); });
    _BindCommand(ID_MENU_EXIT, [this] { OnMenuExit(); });
    _BindCommand(ID_MENU_ABOUT, [this] { OnMenuAbout(); });
    _BindCommand(ID_MENU_SVRFILECHK, [this] { OnMenuSvrFileChk(); });
    // Not greyed while the movie loads, like the window menu it stands for.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnSysCommand(IDM_ABOUTBOX); }, IDM_ABOUTBOX);

    m_swf.SetEventHandlers(
        [this](const std::string& command, const std::string& args) {
            m_strMovieData = command; // the data answer is the selection as it stands
            m_doc.OnFSCommandSwf(command, args);
            _UpdateRecovery();
        },
        [this](const std::string& request) { OnFlashCallSwf(request); });
    m_swf.SetVariableHandler({kVarLoaded, kVarData},
                             [this](const std::string& strName, const std::string& strValue) {
                                 if (strName == kVarLoaded) {
                                     _TakeLoadFlag(strValue);
                                 } else if (strName == kVarData) {
                                     m_strMovieData = strValue;
                                     _UpdateRecovery();
                                 }
                             });
    m_swf.SetEngineEndedHandler([this] { _OnEngineEnded(); });
    if (!m_recovery)
        m_recovery = std::make_unique<CRecoveryCopy>();

    OnInitDialog();
    // The whole window takes drops, the movie included: the player leaves its drops to the
    // window.
    SetDropTarget(new CDataFileDropTarget(this));
    Show();
    return true;
}

bool CBrennixDlg::OnDropFiles(const std::vector<std::string>& paths) {
    // Only what File > Open could open now: one data file, while the commands are enabled.
    std::error_code ec;
    if (paths.size() != 1 || !IsDataFileName(paths[0]) || !m_bCommandsEnabled ||
        !std::filesystem::is_regular_file(paths[0], ec))
        return false;
    // Leave the drag first: the unsaved-changes question is a modal box.
    CallAfter([this, path = paths[0]] {
        _WhenMovieIdle([this, path] {
            RunGuarded(this, BRX_SITE, "CBrennixDlg::OnDropFiles()",
                       [&] { m_doc._RequestOpenFile(path); });
        });
    });
    return true;
}

bool CBrennixDlg::Destroy() {
    m_timerPoll.Stop();
    m_timerLoadAnswer.Stop();
    if (m_swf.IsBusy()) {
        // After the running call (itself bounded) has returned.
        m_idleWork.push_front([this] { Destroy(); });
        m_timerIdleWork.Start(20);
        return true;
    }
    m_timerIdleWork.Stop();
    m_idleWork.clear();
    m_timerRecovery.Stop();
    // A clean exit: the user has answered for the changes. A window closed without the
    // movie's data keeps the copy for the next start.
    if (m_recovery && !m_bKeepRecovery)
        m_recovery->Remove();
    m_swf.Detach();
    return wxFrame::Destroy();
}

int CBrennixDlg::OnCreate() {
    return CheckFlashPlayerVersion();
}

int CBrennixDlg::CheckFlashPlayerVersion() {
    // Runs before the window exists, so a report box has no owner yet.
    return ::CheckFlashPlayerVersion(GetHandle() ? this : nullptr);
}

bool CBrennixDlg::OnInitDialog() {
    // The player starts where the window layout first puts it; step 15 places it for good.
    const wxRect templateRect(ConvertDialogToPixels(wxPoint(11, 13)),
                              ConvertDialogToPixels(wxSize(139, 175)));
    const bool playerCreated = m_swf.Create(this, IDC_SWF, templateRect);
    if (m_hIcon.IsOk())
        SetIcons(m_hIcon);
    // Help > Version Information stays reachable with F1 while the menus are greyed: this
    // window system has no window menu to carry the item.
    wxAcceleratorEntry accel(wxACCEL_NORMAL, WXK_F1, IDM_ABOUTBOX);
    SetAcceleratorTable(wxAcceleratorTable(1, &accel));

    const char* kLabel = "CBrennixDlg::OnInitDialog()";
    auto fail = [&](const char* call, const char* code) {
        Show();
        ReportCodedFailure(this, BRX_SITE, kLabel, call, code);
        m_bFatalError = true;
        return false;
    };

    try {
        m_bFatalError = false;
        if (!playerCreated) {
            // The start-up check leaves this to the player's own creation: the same report,
            // and start-up stops.
            ReportPlayerCreateFailure(this, m_swf.GetCreateFailure());
            m_bFatalError = true;
            _Quit();
            return false;
        }

        _BuildMenu();
        if (!m_wndMenu)
            return fail("m_wndMenu.LoadMenu()", "(#1001)");
        SetMenuBar(m_wndMenu);
        if (GetMenuBar() != m_wndMenu)
            return fail("SetMenu()", "(#1002)");

        m_wndToolBar = new wxToolBar;
        if (!m_wndToolBar->Create(this, wxID_ANY, wxPoint(0, 0), wxDefaultSize,
                                  wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT | wxTB_HORZ_LAYOUT |
                                      wxTB_NODIVIDER)) {
            delete m_wndToolBar;
            m_wndToolBar = nullptr;
            return fail("m_wndToolBar.CreateEx", "(#1003)");
        }
        if (!_BuildToolBar())
            return fail("m_wndToolBar.LoadToolBar()", "(#1004)");
        wxToolTip::Enable(true);

        m_swf.LoadMovie(0, DataDir() + kMovieFile);
        m_swf.Zoom(100);
        m_swf.StopPlay();

        _Layout();

        if (!_GetLocalVersionInf(&m_localInfo))
            return fail("_GetXmlInf()", "(#1006)");

        _EnableCommands(false);
        m_timerPoll.Start(kLoadPollMs);
        return true;
    } catch (const std::exception& e) {
        m_bFatalError = true;
        Show();
        ReportException(this, BRX_SITE, kLabel, e);
        return false;
    }
}

void CBrennixDlg::_BuildMenu() {
    auto* file = new wxMenu;
    file->Append(WxCommandId(ID_MENU_FILE_NEW), Tr("New") + "\tCtrl+N");
    file->Append(WxCommandId(ID_MENU_FILE_OPEN), Tr("Open...") + "\tCtrl+O");
    file->Append(WxCommandId(ID_MENU_FILE_SAVE), Tr("Save") + "\tCtrl+S");
    file->Append(WxCommandId(ID_MENU_FILE_SAVEAS), Tr("Save As..."));
    file->AppendSeparator();
    file->Append(WxCommandId(ID_MENU_EXIT), FromUtf8(LoadStringRes(ID_MENU_EXIT)));
    auto* help = new wxMenu;
    help->Append(WxCommandId(ID_MENU_ABOUT), FromUtf8(LoadStringRes(IDS_ABOUTBOX)));
    help->Append(WxCommandId(ID_MENU_SVRFILECHK), FromUtf8(LoadStringRes(ID_MENU_SVRFILECHK)));
    m_wndMenu = new wxMenuBar;
    m_wndMenu->Append(file, Tr("&File"));
    m_wndMenu->Append(help, Tr("&Help"));
}

bool CBrennixDlg::_BuildToolBar() {
    m_wndToolBar->SetToolBitmapSize(wxSize(16, 15));
    for (const CToolButton& t : kToolButtons) {
        // The tip is the command's string; an id without one shows none.
        if (!m_wndToolBar->AddTool(WxCommandId(t.nId), Tr(t.szText), LoadResBitmapBundle(t.nBitmap),
                                   FromUtf8(LoadStringRes(t.nId))))
            return false;
    }
    return m_wndToolBar->Realize();
}

void CBrennixDlg::_Layout() {
    const int th = m_wndToolBar ? m_wndToolBar->GetBestSize().GetHeight() : 0;
    const wxSize fixed(kWindowWidth, th + kWindowExtraHeight);
    SetSizeHints(fixed, fixed);
    SetSize(0, 0, fixed.GetWidth(), fixed.GetHeight());
    Move(0, 0);
    if (wxWebView* view = m_swf.GetView())
        view->SetSize(4, th + 4, kPlayerWidth, kPlayerHeight);
    m_swf.Zoom(100);
    if (m_wndToolBar)
        m_wndToolBar->SetSize(0, 0, GetClientSize().GetWidth(), th);
}

bool CBrennixDlg::_EnableCommands(bool bEnable) {
    m_bCommandsEnabled = bEnable;
    if (m_wndMenu) {
        m_wndMenu->EnableTop(0, bEnable);
        m_wndMenu->EnableTop(1, bEnable);
    }
    if (m_wndToolBar) {
        for (const CToolButton& t : kToolButtons)
            m_wndToolBar->EnableTool(WxCommandId(t.nId), bEnable);
    }
    return true;
}

void CBrennixDlg::OnTimer(int nIdEvent) {
    switch (nIdEvent) {
    case TIMER_IDLEWORK:
        _RunIdleWork();
        return;
    case TIMER_LOADANSWER:
        m_timerLoadAnswer.Stop();
        if (m_doc.IsLoadPending()) {
            LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::OnTimer()", "loadResult",
                      "The movie did not answer within " +
                          std::to_string(m_swf.GetCallTimeout().count()) +
                          " ms whether it took an opened file; it counts as refused.");
            m_doc.OnMovieLoadAnswer(false);
        }
        return;
    case TIMER_LOADPOLL:
        _PollLoadFlag();
        return;
    case TIMER_RECOVERY:
        _WriteRecovery();
        return;
    default:
        return;
    }
}

void CBrennixDlg::_PollLoadFlag() {
    if (!m_timerPoll.IsRunning() || m_bPollQueued)
        return; // already enabled, stopped for good by a close or a failure, or queued
    if (!m_swf.HasMovieStarted())
        return; // the page is still loading: the next tick
    if (m_swf.IsBusy()) {
        // Read as soon as the running call returns: ticks that keep landing inside other
        // calls must not leave the flag unread. Not in the queue of commands: a command
        // given meanwhile still runs at once.
        m_bPollQueued = true;
        m_swf.CallWhenIdle([this] {
            m_bPollQueued = false;
            _PollLoadFlag();
        });
        return;
    }
    try {
        _TakeLoadFlag(m_swf.GetVariable(kVarLoaded));
    } catch (const CMovieTimeoutError&) {
        // A movie still busy starting up (a large catalog) may miss a tick's bound: the
        // poll goes on, and closing the window still ends it.
    } catch (const std::exception& e) {
        if (m_swf.HasEngineEnded())
            return; // the engine's end is handled on its own
        m_bFatalError = true;
        m_timerPoll.Stop();
        ReportException(this, BRX_SITE, "CBrennixDlg::OnTimer()", e);
    }
}

void CBrennixDlg::_TakeLoadFlag(const std::string& strValue) {
    if (!m_timerPoll.IsRunning() || strValue != kLoadedValue)
        return;
    try {
        m_timerPoll.Stop();
        _EnableCommands(true);
        if (m_engine == EEngine::Restarting) {
            _GiveBackSelection();
            return;
        }
        if (m_bStartedUp)
            return;
        m_bStartedUp = true;
        if (m_args.size() == 1)
            m_doc._LoadFromFile(m_args[0]);
        // Copies left by killed instances are offered once a command-line file has had its
        // turn.
        _WhenMovieIdle([this] { _OfferRecovery(); });
        // Ready once a command-line file has been taken or refused.
        if (m_onReady) {
            if (m_doc.IsLoadPending())
                _WhenMovieIdle([this] {
                    if (m_onReady)
                        m_onReady();
                });
            else
                m_onReady();
        }
    } catch (const std::exception& e) {
        m_bFatalError = true;
        ReportException(this, BRX_SITE, "CBrennixDlg::OnTimer()", e);
    }
}

void CBrennixDlg::OnClose() {
    m_timerPoll.Stop();
    if (m_bFatalError) {
        _Quit();
        return;
    }
    // A movie that was slow a moment ago may answer now: it is asked again (within the call's
    // bound) before the window decides that it cannot ask about saving.
    const auto now = std::chrono::steady_clock::now();
    if (m_doc.GetPendingAction() == PENDING_EXIT && m_exitAskedAt &&
        now - *m_exitAskedAt >= m_swf.GetCallTimeout()) {
        // Asked again after the movie has had its time: the user closes a movie that does
        // not answer. Its data cannot be had, so there is nothing to ask.
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::OnClose()", "_RequestExit()",
                  "The movie did not hand over its data; the window was closed without asking "
                  "to save them.");
        m_bKeepRecovery = true;
        _Quit();
        return;
    }
    try {
        if (m_doc.GetPendingAction() != PENDING_EXIT || !m_exitAskedAt)
            m_exitAskedAt = now;
        m_doc._RequestExit(false);
    } catch (const CMovieTimeoutError& e) {
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::OnClose()", "_RequestExit()",
                  ExceptionText(e) + " The window was closed without asking to save.");
        m_bKeepRecovery = true;
        _Quit();
    } catch (const std::exception& e) {
        ReportException(this, BRX_SITE, "CBrennixDlg::OnClose()", e);
        _Quit();
    }
}

void CBrennixDlg::OnSysCommand(int nId) {
    if ((nId & ~0xF) == IDM_ABOUTBOX)
        _ShowAbout(); // unguarded, like the window menu it stands for
}

void CBrennixDlg::_WhenMovieIdle(std::function<void()> fn) {
    if (m_idleWork.empty() && !m_bRunningIdleWork && !_IsMovieOccupied()) {
        fn();
        return;
    }
    m_idleWork.push_back(std::move(fn));
    // Run as soon as the movie's call has returned; the timer catches the rest (an answer
    // awaited, work that is itself in a dialog).
    if (m_swf.IsBusy())
        m_swf.CallWhenIdle([this] { _RunIdleWork(); });
    if (!m_timerIdleWork.IsRunning())
        m_timerIdleWork.Start(20);
}

void CBrennixDlg::_RunIdleWork() {
    if (m_bRunningIdleWork)
        return; // a piece of work is in a dialog or a movie call: the rest waits for it
    m_bRunningIdleWork = true;
    while (!m_idleWork.empty() && !_IsMovieOccupied()) {
        auto fn = std::move(m_idleWork.front());
        m_idleWork.pop_front();
        fn();
    }
    m_bRunningIdleWork = false;
    if (m_idleWork.empty())
        m_timerIdleWork.Stop();
    else if (m_swf.IsBusy())
        m_swf.CallWhenIdle([this] { _RunIdleWork(); });
}

void CBrennixDlg::_BindCommand(int nId, std::function<void()> handler) {
    Bind(
        wxEVT_MENU,
        [this, handler = std::move(handler)](wxCommandEvent&) {
            // A shortcut that reaches a greyed command is ignored like a click on it.
            if (!m_bCommandsEnabled)
                return;
            _WhenMovieIdle(handler);
        },
        WxCommandId(nId));
}

void CBrennixDlg::OnDocumentCommand(int nId) {
    for (const CDocCommand& command : kDocCommands) {
        if (command.nId == nId) {
            RunGuarded(this, BRX_SITE, command.szLabel, [&] { (m_doc.*command.pRequest)(); });
            return;
        }
    }
}
void CBrennixDlg::OnMenuExit() {
    OnClose();
}
void CBrennixDlg::OnMenuAbout() {
    RunGuarded(this, BRX_SITE, "CBrennixDlg::OnMenuAbout()", [&] { _ShowAbout(); });
}

void CBrennixDlg::_ShowAbout() {
    CAboutDlg dlg(this);
    dlg._SetVerInfo(&m_localInfo);
    dlg.ShowModal();
}
void CBrennixDlg::OnMenuSvrFileChk() {
    RunGuarded(this, BRX_SITE, "CBrennixDlg::OnMenuSvrFileChk()", [&] { _SvrFileChk(); });
}

namespace {

// Shown while the server check runs: the window keeps painting, and the user cannot give
// commands until the check is over.
class CCheckBusyDlg : public wxDialog {
public:
    CCheckBusyDlg(wxWindow* parent, CSvrFileCheck& check)
        : wxDialog(parent, wxID_ANY, Tr("更新"), wxDefaultPosition, wxDefaultSize, wxCAPTION),
          m_check(check), m_timer(this) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(
            new wxStaticText(this, wxID_ANY, FromUtf8(LoadStringRes(ID_MENU_SVRFILECHK)) + "..."),
            0, wxALL, 12);
        m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(280, -1));
        sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 12);
        SetSizerAndFit(sizer);
        CentreOnParent();
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            m_gauge->Pulse();
            if (m_check.IsDone())
                EndModal(wxID_OK);
        });
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) { e.Veto(); });
        m_timer.Start(50);
    }

private:
    CSvrFileCheck& m_check;
    wxTimer m_timer;
    wxGauge* m_gauge = nullptr;
};

} // namespace

bool CBrennixDlg::_SvrFileChk() {
    CSvrFileCheck check;
    if (!check.Start(m_svrChkTimeout) || !check.WaitFor(std::chrono::milliseconds(150))) {
        // Most checks end at once; a slow one gets a window that says what is going on.
        CCheckBusyDlg busy(this, check);
        busy.ShowModal();
    }
    const SvrFileChkOutcome outcome = _SvrFileChkOutcome(check.Result());
    if (outcome.bLogFailure)
        LogSvrFileChkFailure();
    if (!outcome.bShow)
        return true;
    long style = outcome.buttons == SvrFileChkButtons::YesNo ? wxYES_NO : wxOK;
    switch (outcome.icon) {
    case SvrFileChkIcon::None:
        style |= wxICON_NONE;
        break;
    case SvrFileChkIcon::Information:
        style |= wxICON_INFORMATION;
        break;
    case SvrFileChkIcon::Warning:
        style |= wxICON_WARNING;
        break;
    }
    wxMessageDialog box(this, Tr(outcome.strText), Tr(outcome.strCaption), style);
    const int answer = box.ShowModal();
    if (outcome.bAskUpdate && answer == wxID_YES)
        m_doc._RequestExit(true);
    return true;
}

std::string CBrennixDlg::_CreateInvokeXml(std::string strName, std::string strArgument) {
    return CreateInvokeXml(strName, strArgument);
}

void CBrennixDlg::OnFlashCallSwf(const std::string& request) {
    const CInvokeRequest parsed = ParseInvokeRequest(request);
    switch (parsed.nResult) {
    case EInvokeParse::NotWellFormed:
        _ShowRequestError("(#1005)");
        return;
    case EInvokeParse::NotInvoke:
        _ShowRequestError("(#1007)");
        return;
    case EInvokeParse::NoName:
        return; // dropped without an answer
    case EInvokeParse::Ok:
        break;
    }
    if (parsed.strName == kCallLoadResult) {
        m_timerLoadAnswer.Stop();
        m_doc.OnMovieLoadAnswer(parsed.strArgument == "true");
        return;
    }
    if (parsed.strName != kCallCheckNetwork)
        return;
    try {
        const bool connected = Desktop().IsNetworkConnected();
        m_swf.CallFunction(_CreateInvokeXml(kCallSetNetwork, connected ? "true" : "false"));
    } catch (const std::exception& e) {
        // The movie gets no answer; the user is not troubled with it.
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::OnFlashCallSwf()", "m_swf.CallFunction()",
                  ExceptionText(e));
    }
    // The movie asks this as soon as it has loaded: look at its flag now rather than at the
    // poll's next tick.
    if (m_timerPoll.IsRunning())
        CallAfter([this] { _PollLoadFlag(); });
}

void CBrennixDlg::_ShowRequestError(const char* szCode) {
    // A broken movie may send bad requests by the thousand. They are held back while a box is
    // open and handled together when it closes: one box of a kind at a time, and the ones
    // that waited for it go to the log only.
    if (m_boxesQuiet.count(szCode)) {
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::OnFlashCallSwf()", "loadXML",
                  std::string("Another bad request from the movie, not shown: ") + szCode);
        return;
    }
    const std::string code = szCode;
    m_boxesQuiet.insert(code);
    ShowErrorBox(this, code);
    CallAfter([this, code] { m_boxesQuiet.erase(code); });
}

void CBrennixDlg::SetMovieVariable(const std::string& strName, const std::string& strValue) {
    if (m_engine != EEngine::Running) {
        _AnswerForLostMovie(strName, strValue);
        return;
    }
    m_swf.SetVariable(strName, strValue);
}

CDocumentHost::EAnswer CBrennixDlg::AskSaveChanges(const std::string& strPrompt) {
    wxMessageDialog dlg(this, FitForBox(strPrompt), Tr("Save"),
                        wxYES_NO | wxCANCEL | wxICON_WARNING);
    switch (dlg.ShowModal()) {
    case wxID_YES:
        return EAnswer::Yes;
    case wxID_NO:
        return EAnswer::No;
    default:
        return EAnswer::Cancel;
    }
}

bool CBrennixDlg::AskReplaceChangedFile(const std::string& strPrompt) {
    wxMessageDialog dlg(this, FitForBox(strPrompt), Tr("Save"),
                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    return dlg.ShowModal() == wxID_YES;
}

void CBrennixDlg::ShowNoDataToSave() {
    wxMessageDialog dlg(this, Tr("There is no data to save."), Tr("Save"), wxOK | wxICON_NONE);
    dlg.ShowModal();
}

std::optional<std::string> CBrennixDlg::AskSavePath(const std::string& strInitial) {
    // The dialog's folder without its trailing slash (the root keeps it).
    auto folder_of = [](const std::string& path) {
        std::string dir = FolderOf(path);
        if (dir.size() > 1)
            dir.pop_back();
        return dir;
    };
    CFileChoice choice;
    choice.bSave = true;
    choice.bConfirmReplace = true;
    choice.strTitle = ShownText("Save As");
    choice.strDir = folder_of(strInitial);
    choice.strName = FileNameOf(strInitial);
    choice.strWildcard = ShownText(CBrennixDoc::kSaveFilter);
    for (;;) {
        const std::optional<std::string> path = Desktop().ChooseFile(this, choice);
        if (!path)
            return std::nullopt;
        std::string chosen = *path;
        const std::string name = FileNameOf(chosen);
        const std::size_t dot = name.rfind('.');
        // No extension (a leading dot only makes a hidden name): the default one. The name so
        // made may exist, so confirm as the dialog would.
        if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
            const std::string stem = dot + 1 == name.size() ? name.substr(0, dot) : name;
            chosen = FolderOf(chosen) + stem + ".nsr";
            std::error_code ec;
            if (std::filesystem::exists(chosen, ec)) {
                wxMessageDialog ask(
                    this,
                    FitForBox(ShownText("%s already exists.\nDo you want to replace it?",
                                        {FileNameOf(chosen)})),
                    Tr("Save As"), wxYES_NO | wxICON_WARNING);
                if (ask.ShowModal() != wxID_YES) {
                    // Asked again where the user just was.
                    choice.strDir = folder_of(chosen);
                    choice.strName = stem;
                    continue;
                }
            }
        }
        return chosen;
    }
}

std::optional<std::string> CBrennixDlg::AskOpenPath() {
    CFileChoice choice;
    choice.strTitle = ShownText("Open");
    choice.strWildcard = ShownText(CBrennixDoc::kOpenFilter);
    return Desktop().ChooseFile(this, choice);
}

void CBrennixDlg::ShowError(const std::string& strText) {
    ShowErrorBox(this, strText);
}

void CBrennixDlg::OpenUrl(const std::string& strUrl) {
    Desktop().OpenUrl(strUrl);
}

void CBrennixDlg::Quit() {
    _Quit();
}

void CBrennixDlg::_Quit() {
    if (m_bQuitting)
        return;
    m_bQuitting = true;
    m_timerPoll.Stop();
    // Leave the current event (often the movie's) before the window goes.
    CallAfter([this] { Destroy(); });
}

void CBrennixDlg::AwaitLoadAnswer() {
    // A movie being loaded anew gets the text once it runs; the bound starts then.
    if (m_engine == EEngine::Running)
        m_timerLoadAnswer.StartOnce(static_cast<int>(m_swf.GetCallTimeout().count()));
}

void CBrennixDlg::LoadAnswered() {
    m_timerLoadAnswer.Stop();
    _UpdateRecovery();
    if (!m_idleWork.empty() && !m_timerIdleWork.IsRunning())
        m_timerIdleWork.Start(20);
}

void CBrennixDlg::_OnEngineEnded() {
    if (m_bQuitting)
        return;
    if (!m_bStartedUp) {
        // The movie never ran: as if the player could not be made, rather than a blank window.
        m_timerPoll.Stop();
        m_bFatalError = true;
        ReportPlayerCreateFailure(this, kCreateEngineEnded);
        _Quit();
        return;
    }
    // An opened text the old movie never answered for is not taken.
    if (m_doc.IsLoadPending()) {
        m_timerLoadAnswer.Stop();
        m_doc.OnMovieLoadAnswer(false);
    }
    // An exit asked of the old movie must not count as unanswered by the new one.
    m_exitAskedAt.reset();
    const auto now = std::chrono::steady_clock::now();
    const bool again = m_lastEngineEnd && now - *m_lastEngineEnd < kEngineRestartWindow;
    m_lastEngineEnd = now;
    if (again) {
        // Not started a third time: it would likely end again, and the selection must not
        // be lost on the way. The commands go on with the selection the window holds.
        m_engine = EEngine::Lost;
        m_timerPoll.Stop();
        m_restoreText.reset();
        _EnableCommands(true);
        wxMessageDialog box(this,
                            Tr("The selection display stopped again and will not be started "
                               "again.\nYour selection has been kept and can still be saved.\n\n"
                               "Do you want to save it now?"),
                            GetTitle(), wxYES_NO | wxICON_ERROR);
        if (box.ShowModal() == wxID_YES)
            _WhenMovieIdle([this] { OnDocumentCommand(ID_MENU_FILE_SAVEAS); });
        return;
    }
    m_engine = EEngine::Restarting;
    if (m_strMovieData.find(CBrennixDoc::kDataMarker) != std::string::npos)
        m_restoreText = m_strMovieData;
    else
        m_restoreText.reset();
    wxMessageDialog box(this,
                        Tr("The selection display stopped unexpectedly and has been started "
                           "again.\nYour selection has been kept."),
                        GetTitle(), wxOK | wxICON_WARNING);
    box.ShowModal();
    // Loaded once the box is closed: the new page's first calls do not run inside the box's
    // loop.
    if (m_bQuitting || m_engine != EEngine::Restarting)
        return;
    m_swf.Reload();
    m_timerPoll.Start(100);
}

void CBrennixDlg::_GiveBackSelection() {
    m_engine = EEngine::Running;
    std::optional<std::string> text = std::move(m_restoreText);
    m_restoreText.reset();
    try {
        m_swf.SetVariable(kVarFileName, FileNameOf(m_doc.GetFilePath()));
        if (text) {
            m_swf.SetVariable(kVarLoad, *text);
            if (m_doc.IsLoadPending())
                AwaitLoadAnswer(); // a file opened meanwhile: its answer is awaited now
        }
    } catch (const std::exception& e) {
        // The window keeps the selection: Save still saves it.
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::_GiveBackSelection()", "SetVariable()",
                  ExceptionText(e));
    }
}

void CBrennixDlg::_AnswerForLostMovie(const std::string& strName, const std::string& strValue) {
    if (strName == kVarSave) {
        if (strValue != "1")
            return;
        // From the event loop, as the movie's own answer comes, and through the same handler.
        CallAfter([this] {
            if (auto onData = m_swf.GetEventHandlers().first)
                onData(std::string(m_strMovieData), "");
        });
    } else if (strName == kVarNew) {
        if (strValue != "1")
            return;
        m_strMovieData.clear();
        m_restoreText.reset();
        _UpdateRecovery();
    } else if (strName == kVarLoad) {
        if (m_engine == EEngine::Restarting) {
            m_restoreText = strValue; // taken (or refused) by the movie once it runs again
            return;
        }
        CallAfter([this] {
            if (m_doc.IsLoadPending())
                m_doc.OnMovieLoadAnswer(false);
        });
    }
    // The file's name reaches a movie loaded anew with the selection.
}

void CBrennixDlg::_UpdateRecovery() {
    if (!m_recovery)
        return;
    const bool unsaved = m_strMovieData.find(CBrennixDoc::kDataMarker) != std::string::npos &&
                         m_strMovieData != m_doc.GetLastData();
    if (!unsaved) {
        m_timerRecovery.Stop();
        m_recovery->Remove();
        return;
    }
    if (!m_timerRecovery.IsRunning())
        m_timerRecovery.StartOnce(kRecoveryDelayMs);
}

void CBrennixDlg::_WriteRecovery() {
    m_timerRecovery.Stop();
    if (!m_recovery || m_strMovieData.find(CBrennixDoc::kDataMarker) == std::string::npos ||
        m_strMovieData == m_doc.GetLastData())
        return;
    if (!m_recovery->Write(m_doc.GetFilePath(), m_strMovieData))
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::OnTimer()", "CRecoveryCopy::Write()",
                  "The recovery copy could not be written: " + m_recovery->GetLastError());
}

void CBrennixDlg::_OfferRecovery() {
    if (!m_recovery || m_bQuitting)
        return;
    for (const CRecoveryCopy::CFound& copy : m_recovery->TakeOrphans()) {
        const std::optional<std::string> text = m_recovery->Read(copy);
        if (!text || text->find(CBrennixDoc::kDataMarker) == std::string::npos) {
            LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::_OfferRecovery()", "ReadDataFile()",
                      "A recovery copy in " + m_recovery->GetDir() +
                          " could not be read and was removed.");
            m_recovery->Discard(copy);
            continue;
        }
        char when[64] = "";
        std::tm local{};
        if (::localtime_r(&copy.when, &local))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        const std::string name =
            copy.strDocPath.empty() ? std::string(CBrennixDoc::kUntitled) : copy.strDocPath;
        wxMessageDialog ask(this,
                            wxString::Format(Tr("The program ended before the changes to %s "
                                                "were saved.\nA recovery copy from %s was "
                                                "found.\n\nDo you want to restore it?"),
                                             FitForBox(name), when),
                            GetTitle(), wxYES_NO | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES) {
            m_recovery->Discard(copy);
            continue;
        }
        RunGuarded(this, BRX_SITE, "CBrennixDlg::_OfferRecovery()", [&] {
            m_doc._TakeRecovered(copy.strDocPath);
            SetMovieVariable(kVarLoad, *text);
        });
        m_strMovieData = *text;
        m_recovery->Discard(copy);
        _UpdateRecovery();
        // Others wait for a later start.
        return;
    }
}
