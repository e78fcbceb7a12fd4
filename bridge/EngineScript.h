#pragma once

// One bounded script run in a web view's engine, for the player and for the tests that look
// into a page.

#include <chrono>
#include <functional>
#include <string>

class wxWebView;

struct CEngineAnswer {
    enum EState {
        Answered, // strText holds the value as text (bUndefined when there was none)
        Failed,   // the script threw or could not run: strText holds the engine's message
        TimedOut, // no answer within the bound (the run is abandoned)
        GaveUp,   // the caller's giveUp said so first
        NoEngine, // the view has no engine to run it
    };
    EState state = NoEngine;
    std::string strText;
    bool bUndefined = false;
};

// Runs strScript in pView's engine as it is (wxWebView::RunScript wraps it in eval(), which
// the movie's policy refuses) and waits for its value, running the event loop like any
// modal wait, until the engine answers, bound passes, or giveUp() is true (checked after
// each event). A run given up on is left to the engine; its late answer goes nowhere.
CEngineAnswer RunEngineScript(wxWebView* pView, const std::string& strScript,
                              std::chrono::milliseconds bound,
                              const std::function<bool()>& giveUp = {});
