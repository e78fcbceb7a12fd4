#pragma once

#include <string>

class wxWebView;
class wxWindow;

// For tests that look into a page: runs any script there and waits for its value (as text),
// running the event loop meanwhile. The script goes to the engine as it is, as the player's
// own calls do: wxWebView::RunScript wraps it in eval(), which the movie's policy refuses.
// False when the script threw, gave no value, or did not answer within nTimeoutMs (the
// call is then abandoned).
bool RunPageScript(wxWebView* pView, const std::string& strScript, std::string* pResult,
                   int nTimeoutMs);

// Without a window manager nothing activates a window: raises pTop and clicks into a quiet
// part of the view (the header bar's margin, where the next Tab goes to its first control)
// until its page has the keyboard. False when it never got it.
bool GiveKeyboard(wxWebView* pView, wxWindow* pTop);
