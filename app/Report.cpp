/*
 * Reports a failure in two places: one line in the error log with the text as written, then a
 * modal error box with the user's-language text. ShowErrorBox is the shared display step, and it
 * shortens each line to fit the screen.
 */
#include "app/Report.h"

#include "app/ShownText.h"
#include "app/UiText.h"

#include <cerrno>
#include <wx/msgdlg.h>

void ShowErrorBox(wxWindow* pOwner, const std::string& strText) {
    wxMessageDialog dlg(pOwner, FitForBox(strText), Tr("Error"), wxOK | wxICON_ERROR);
    dlg.ShowModal();
}

void ReportCodedFailure(wxWindow* pOwner, CSourceSite site, const std::string& strFunction,
                        const std::string& strCall, const std::string& strCode, CErrorLog& log) {
    // The log line keeps the message untranslated, while the box below shows ShownErrorMessage's
    // translation of the same message.
    const std::string msg = ComposeErrorMessage(strCode);
    LogReportWithCode(log, site, strFunction, strCall, errno, msg);
    ShowErrorBox(pOwner, ShownErrorMessage(strCode));
}

void ReportException(wxWindow* pOwner, CSourceSite site, const std::string& strLabel,
                     const std::exception& e, CErrorLog& log) {
    const std::string text = ExceptionText(e);
    LogReportWithCode(log, site, strLabel, strLabel, errno, text);
    ShowErrorBox(pOwner, ShownErrorMessage("(#10001)"));
}
