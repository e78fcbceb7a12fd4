/*
 * Runs scripts in a web view through the engine bridge and uses them to give the view keyboard
 * focus: GiveKeyboard clicks into the view, then asks document.hasFocus() through RunPageScript
 * until the page says true.
 */
#include "tests/support/PageScript.h"

#include "bridge/EngineScript.h"
#include "tests/support/GuiTest.h"

#include <wx/uiaction.h>
#include <wx/webview.h>

bool RunPageScript(wxWebView* pView, const std::string& strScript, std::string* pResult,
                   int nTimeoutMs) {
    CEngineAnswer answer = RunEngineScript(pView, strScript, std::chrono::milliseconds(nTimeoutMs));
    // Any state but a defined answer counts as failure and leaves *pResult untouched.
    if (answer.state != CEngineAnswer::Answered || answer.bUndefined)
        return false;
    if (pResult)
        *pResult = std::move(answer.strText);
    return true;
}

bool GiveKeyboard(wxWebView* pView, wxWindow* pTop) {
    pTop->Raise();
    wxUIActionSimulator sim;
    // Each outer attempt clicks once and checks focus for up to 1000 ms; the outer loop repeats
    // the click for up to 8000 ms.
    return PumpUntil(
        [&] {
            MovePointer(sim, pView->GetScreenRect().GetPosition() + wxPoint(3, 20));
            sim.MouseClick();
            pView->SetFocus();
            WaitLeftButton(false);
            return PumpUntil(
                [&] {
                    std::string focused;
                    return RunPageScript(pView, "String(document.hasFocus())", &focused, 5000) &&
                           focused == "true";
                },
                1000);
        },
        8000);
}
