#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <wx/gdicmn.h>

class wxWebView;
class wxWindow;
class wxString;

// A movie call that the player refused (the script failed, or the player is busy).
class CMovieCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A movie call that got no answer within its bound: the movie has stopped answering.
class CMovieTimeoutError : public CMovieCallError {
public:
    using CMovieCallError::CMovieCallError;
};

// The movie player: a web view showing the selection movie, driven through six operations
// and raising the movie's two events, FSCommand and FlashCall, and the changes of the
// variables the movie announces (SetVariableHandler). Texts are UTF-8.
//
// The player runs a nested event loop while it waits for a script's result, so timers,
// menu commands and the movie's own messages can arrive in the middle of a call. No script
// call starts while another is running: IsBusy() tells callers to wait, and the movie's events
// are held back until the running call (and any event handler still running) has returned.
// Every call is bounded (GetCallTimeout()): a movie that stops answering fails the call with
// CMovieTimeoutError instead of holding the window. The events held back are bounded too, so
// that a flood from a broken movie cannot grow without end.
class CShockwaveFlash {
public:
    using FSCommandHandler =
        std::function<void(const std::string& command, const std::string& args)>;
    using FlashCallHandler = std::function<void(const std::string& request)>;
    using VariableHandler =
        std::function<void(const std::string& strName, const std::string& strValue)>;

    CShockwaveFlash();
    ~CShockwaveFlash();
    CShockwaveFlash(const CShockwaveFlash&) = delete;
    CShockwaveFlash& operator=(const CShockwaveFlash&) = delete;

    // Creates the web view as a child of pParent. False when the web view cannot be made;
    // GetCreateFailure() then tells how (kCreateNoObject or kCreateFailed of the player
    // check).
    bool Create(wxWindow* pParent, int nId, const wxRect& rect);
    // Chooses how the web engine draws, once, before anything of the engine exists (its
    // shared context reads the choice when it is made): Create does it too, late.
    static void ChoosePainting();
    // Chooses the input method for typing into the movie, once, after the locale is set and
    // before the view exists (Create does it too): GTK's pick for the locale, or the user's,
    // unless that is XIM with no XIM server on the display. Such a context brings nothing to
    // type with, and under software painting it stops the engine painting at the first key.
    static void ChooseInputMethod();
    // Whether an XIM server runs on the default display.
    static bool _HasXimServer();
    int GetCreateFailure() const { return m_nCreateFailure; }
    // Lets go of the view (its window is about to go): later calls do nothing, and events
    // still held back are dropped.
    void Detach();
    wxWebView* GetView() const { return m_pView; }
    bool IsBusy() const { return m_nScriptDepth > 0; }
    // Runs fn from the event loop once the running call has returned (at once, from the event
    // loop, when none runs). Requests run in the order made.
    void CallWhenIdle(std::function<void()> fn);

    void SetEventHandlers(FSCommandHandler onFSCommand, FlashCallHandler onFlashCall);
    // Called when the movie sets one of the variables named, with the value it set: the host
    // learns it without a call into the page. Before Create, which tells the bridge the names.
    void SetVariableHandler(std::vector<std::string> names, VariableHandler onVariable) {
        m_announced = std::move(names);
        m_onVariable = std::move(onVariable);
    }
    // Called from the event loop when the web engine's process has ended (a crash, or killed
    // from outside): the view keeps its last picture and answers nothing until Reload.
    void SetEngineEndedHandler(std::function<void()> onEnded) {
        m_onEngineEnded = std::move(onEnded);
    }
    bool HasEngineEnded() const { return m_bEngineEnded; }
    // Loads the movie again in a new engine process; the movie starts anew.
    void Reload();
    // True once the loaded movie has shown life: it sent a message, or its page has loaded.
    // Before that a call can only wait for the page.
    bool HasMovieStarted() const { return m_bMovieStarted; }
    // The handlers in force, so that another party can see the events and pass them on.
    std::pair<FSCommandHandler, FlashCallHandler> GetEventHandlers() const {
        return {m_onFSCommand, m_onFlashCall};
    }

    // The six operations. A call on a wrapper that is not attached does nothing and yields "".
    void LoadMovie(int nLayer, const std::string& strPath);
    void Zoom(int nFactor);
    void StopPlay();
    void SetVariable(const std::string& strName, const std::string& strValue);
    std::string GetVariable(const std::string& strName);
    std::string CallFunction(const std::string& strRequest);

    // The bound of one call into the movie; the calls are tiny, so a few seconds is plenty.
    std::chrono::milliseconds GetCallTimeout() const { return m_callTimeout; }
    void SetCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }
    // Most events held back at once, and most bytes they may hold (a data answer is at most a
    // data file's text).
    static constexpr std::size_t kMaxHeldEvents = 256;
    static constexpr std::size_t kMaxHeldBytes = 64u << 20;
    // The margins of a printed page, as the movie's print sheet is laid out for.
    static constexpr double kPrintMarginMm = 15.0;

    // For the engine's handlers: whether the view may show an address (the movie, or a place
    // inside it), handing a clicked web link to the browser once the engine's signal is over,
    // and the page's messages.
    bool _IsMoviePlace(const wxString& strUrl) const;
    void _OpenOutside(const std::string& strUrl);
    void _OnEngineEnded(int nReason);
    void _OnScriptMessage(const wxString& strMessage);

private:
    std::string _Run(const std::string& strScript);
    void _ReleaseContent();
    void _HookEngine();
    void _Dispatch(const std::vector<std::string>& items);
    void _FlushEvents();
    bool _IsMovieShown() const;

    wxWebView* m_pView = nullptr;
    // The view's user content manager (held), whose signal brings the page's messages.
    void* m_pContent = nullptr;
    std::string m_strMovieUrl;
    int m_nScriptDepth = 0;
    bool m_bInEvent = false;
    std::deque<std::vector<std::string>> m_heldEvents;
    std::size_t m_nHeldBytes = 0;
    std::size_t m_nDroppedEvents = 0;
    std::chrono::milliseconds m_callTimeout{5000};
    std::vector<std::function<void()>> m_whenIdle;
    int m_nCreateFailure = 0;
    FSCommandHandler m_onFSCommand;
    FlashCallHandler m_onFlashCall;
    VariableHandler m_onVariable;
    std::vector<std::string> m_announced;
    bool m_bMovieStarted = false;
    bool m_bEngineEnded = false;
    std::function<void()> m_onEngineEnded;
    std::shared_ptr<bool> m_alive;
};
