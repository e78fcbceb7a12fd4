#include "tests/support/PageScript.h"

#include "bridge/EngineScript.h"

bool RunPageScript(wxWebView* pView, const std::string& strScript, std::string* pResult,
                   int nTimeoutMs) {
    CEngineAnswer answer = RunEngineScript(pView, strScript, std::chrono::milliseconds(nTimeoutMs));
    if (answer.state != CEngineAnswer::Answered || answer.bUndefined)
        return false;
    if (pResult)
        *pResult = std::move(answer.strText);
    return true;
}
