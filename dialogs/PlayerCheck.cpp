#include "dialogs/PlayerCheck.h"

#include "app/ErrorLog.h"
#include "app/Report.h"
#include "dialogs/FlashCheckDlg.h"

#include <wx/webview.h>

CEngineProbe ProbeWebEngine() {
    CEngineProbe probe;
    probe.bBackendAvailable = wxWebView::IsBackendAvailable(wxWebViewBackendDefault);
    if (!probe.bBackendAvailable)
        return probe;
    const wxVersionInfo info = wxWebView::GetBackendVersionInfo(wxWebViewBackendDefault);
    probe.version = {info.GetMajor(), info.GetMinor(), info.GetMicro()};
    return probe;
}

void ReportPlayerCreateFailure(wxWindow* pOwner, int nCode) {
    // The failure's own code goes in the last-error column; the message stays empty.
    LogReportWithCode(g_ErrorLog, BRX_SITE, "CBrennixDlg::CheckFlashPlayerVersion()", "OleCreate()",
                      nCode, "");
    // The main window may not exist yet: a box needs a real window as its owner.
    ShowErrorBox(pOwner && pOwner->GetHandle() ? pOwner : nullptr, "(#3001)");
}

int CheckFlashPlayerVersion(wxWindow* pOwner) {
    return CheckFlashPlayerVersion(pOwner, ProbeWebEngine());
}

int CheckFlashPlayerVersion(wxWindow* pOwner, const CEngineProbe& probe) {
    switch (DecidePlayerCheck(probe)) {
    case EPlayerCheck::Ready:
        return 0;
    case EPlayerCheck::Missing:
    case EPlayerCheck::TooOld: {
        CFlashCheckDlg dlg(pOwner);
        dlg.m_strErrMsg = PlayerNoticeText();
        dlg.m_strTradeMark = PlayerTradeMarkText();
        dlg.ShowModal();
        return -1;
    }
    }
    return -1;
}
