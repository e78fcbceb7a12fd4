#pragma once

#include "app/RecoveryCopy.h"
#include "bridge/ShockwaveFlash.h"
#include "data/DocumentWorkflow.h"
#include "update/VersionInf.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>

class wxMenuBar;
class wxToolBar;

// The main window: menu bar, toolbar and the movie player. The program ends when it ends.
// It holds the open document and gives it the movie, the dialogs and the boxes it needs.
class CBrennixDlg : public wxFrame, private CDocumentHost {
public:
    // How often the movie's load flag is read until it says the movie has loaded.
    static constexpr int kLoadPollMs = 100;
    CBrennixDlg();
    ~CBrennixDlg() override;

    // Checks the movie player, creates the window and builds it. False when the player
    // check stopped start-up (the window then does not exist).
    bool Create(const std::vector<std::string>& args = {});
    // Never while a movie call runs: the call's wait would delete the window under it.
    bool Destroy() override;

    // Called when the commands become enabled (start-up finished), after a command-line file
    // has been opened.
    std::function<void()> m_onReady;

    // Writes the recovery copy at once when there are unsaved changes (the program is about to
    // end without a clean exit).
    void WriteRecoveryNow() { _WriteRecovery(); }

    // The movie player filling the window.
    CShockwaveFlash& GetPlayer() { return m_swf; }
    // The open document.
    CBrennixDoc& GetDocument() { return m_doc; }
    // True once start-up or the load poll has failed: closing then ends the program at once.
    // The selection the movie last announced: what a restarted engine is given back.
    const std::string& GetMovieData() const { return m_strMovieData; }
    bool HasFatalError() const { return m_bFatalError; }
    // The bound of one server check.
    void SetServerCheckTimeout(std::chrono::milliseconds timeout) { m_svrChkTimeout = timeout; }

    static std::string _CreateInvokeXml(std::string strName, std::string strArgument);

    // The movie's file name, in DataDir().
    static constexpr const char* kMovieFile = "Brennix.html";

private:
    friend class CDataFileDropTarget;

    // What the document asks of the window.
    void SetMovieVariable(const std::string& strName, const std::string& strValue) override;
    EAnswer AskSaveChanges(const std::string& strPrompt) override;
    bool AskReplaceChangedFile(const std::string& strPrompt) override;
    void ShowNoDataToSave() override;
    std::optional<std::string> AskSavePath(const std::string& strInitial) override;
    std::optional<std::string> AskOpenPath() override;
    void ShowError(const std::string& strText) override;
    void OpenUrl(const std::string& strUrl) override;
    void Quit() override;
    void AwaitLoadAnswer() override;
    void LoadAnswered() override;

    int OnCreate();
    bool OnInitDialog();
    void OnTimer(int nIdEvent);
    void OnClose();
    void OnSysCommand(int nId);
    int CheckFlashPlayerVersion();
    bool _EnableCommands(bool bEnable);

    // New, Open, Save and Save As, from the menu or the toolbar: the document's request,
    // guarded under the command's own label.
    void OnDocumentCommand(int nId);
    void OnMenuExit();
    void OnMenuAbout();
    void OnMenuSvrFileChk();

    // Files dropped on the window: one .nsr file is opened as File > Open opens (the
    // unsaved-changes question first); anything else is refused. True when accepted.
    bool OnDropFiles(const std::vector<std::string>& paths);

    void OnFlashCallSwf(const std::string& request);
    bool _SvrFileChk();

    void _ShowAbout();
    void _BuildMenu();
    bool _BuildToolBar();
    void _Layout();
    // Runs a command once no movie call is in progress (the player's nested loop can deliver
    // a click while it waits for a result) and no text handed to the movie awaits its answer.
    // Waiting work is retried on a timer, never re-posted at once: that would keep the event
    // loop from ever getting to the movie's answer.
    void _WhenMovieIdle(std::function<void()> fn);
    bool _IsMovieOccupied() const { return m_swf.IsBusy() || m_doc.IsLoadPending(); }
    void _RunIdleWork();
    // Checks the load flag once (the poll's tick, and as soon as the movie has been answered).
    void _PollLoadFlag();
    // Acts on a value of the load flag: read by the poll, or announced by the movie's page.
    void _TakeLoadFlag(const std::string& strValue);
    // Bare-code boxes for bad movie requests: one of a kind at a time, the rest logged.
    void _ShowRequestError(const char* szCode);
    // Routes a command, ignored while greyed, once the movie is idle.
    void _BindCommand(int nId, std::function<void()> handler);
    // Ends the program (at once, or after the running movie call).
    void _Quit();
    // The movie's web engine has ended: at start-up the player failed; later the movie is
    // loaded again and given back the selection, or, when it ends again soon, left alone.
    void _OnEngineEnded();
    // Gives a movie loaded anew the document's name and the selection it last announced.
    void _GiveBackSelection();
    // A request to the movie while its engine is gone, answered by the window from what the
    // movie last announced.
    void _AnswerForLostMovie(const std::string& strName, const std::string& strValue);
    // Keeps the recovery copy in step with the changes that are not saved.
    void _UpdateRecovery();
    void _WriteRecovery();
    // After start-up: offers copies left by instances that were killed.
    void _OfferRecovery();

    CShockwaveFlash m_swf;
    CBrennixDoc m_doc{*this};
    bool m_bFatalError = false;
    wxIconBundle m_hIcon;
    wxMenuBar* m_wndMenu = nullptr;
    wxToolBar* m_wndToolBar = nullptr;
    VersionInf m_localInfo;
    // The bound of one server check.
    std::chrono::milliseconds m_svrChkTimeout{30000};

    wxTimer m_timerPoll;
    wxTimer m_timerIdleWork;
    wxTimer m_timerLoadAnswer;
    std::deque<std::function<void()>> m_idleWork;
    bool m_bRunningIdleWork = false;
    bool m_bPollQueued = false; // a read of the load flag waits for the running call
    // When the exit was asked of the movie; a second close after the call bound ends a
    // window whose movie never answered.
    std::optional<std::chrono::steady_clock::time_point> m_exitAskedAt;
    std::set<std::string> m_boxesQuiet;
    bool m_bCommandsEnabled = true;
    bool m_bQuitting = false;
    std::vector<std::string> m_args;

    // The movie's data text as it last announced or handed it over ("" before any).
    std::string m_strMovieData;
    // Where the movie's engine stands: running, being loaded again after it ended, or given
    // up after it ended twice in a short time.
    enum class EEngine { Running, Restarting, Lost };
    EEngine m_engine = EEngine::Running;
    std::optional<std::chrono::steady_clock::time_point> m_lastEngineEnd;
    // The text a movie loaded anew takes back (the latest, or one opened meanwhile).
    std::optional<std::string> m_restoreText;
    // True once the commands have first been enabled.
    bool m_bStartedUp = false;
    // Two ends closer together than this are not met with another restart.
    static constexpr std::chrono::seconds kEngineRestartWindow{60};

    std::unique_ptr<CRecoveryCopy> m_recovery;
    wxTimer m_timerRecovery;
    // The window closed without the movie's data: the copy stays for the next start.
    bool m_bKeepRecovery = false;
};
