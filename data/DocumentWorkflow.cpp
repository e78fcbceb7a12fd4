#include "data/DocumentWorkflow.h"

#include "app/AppGlobals.h"
#include "app/ErrorLog.h"
#include "app/TextUtil.h"
#include "bridge/MovieContract.h"
#include "data/CryptUtil.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

using namespace movie_contract;

// The log's function labels name the main window, as the records of the whole program
// always have: support reads a failed Save as "CBrennixDlg::_SaveToFile()".

bool IsDataFileName(const std::string& strPath) {
    const std::string name = FileNameOf(strPath);
    return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".nsr") == 0;
}

int CBrennixDoc::_Request(PendingAction nAction, const char* szSaveMode) {
    m_strOpenPath.clear();
    m_nPendingAction = nAction;
    m_strSaveMode = szSaveMode;
    m_host.SetMovieVariable(kVarSave, "1");
    return 1;
}

int CBrennixDoc::_RequestNew() {
    return _Request(PENDING_NEW, "SaveAs");
}

int CBrennixDoc::_RequestOpen() {
    return _Request(PENDING_OPEN, "SaveAs");
}

int CBrennixDoc::_RequestSave() {
    return _Request(PENDING_SAVE, m_strFilePath.empty() ? "SaveAs" : "OverWrite");
}

int CBrennixDoc::_RequestSaveAs() {
    return _Request(PENDING_SAVE, "SaveAs");
}

int CBrennixDoc::_RequestExit(bool bForUpdate) {
    return _Request(bForUpdate ? PENDING_EXIT_UPDATE : PENDING_EXIT, "SaveAs");
}

int CBrennixDoc::_RequestOpenFile(const std::string& strPath) {
    const int result = _Request(PENDING_OPEN, "SaveAs");
    m_strOpenPath = strPath;
    return result;
}

void CBrennixDoc::_ReportCaught(const char* label, const std::exception& e) {
    LogReport(g_ErrorLog, BRX_SITE, label, label, ExceptionText(e));
    m_host.ShowError(ShownErrorMessage("(#10001)"));
}

void CBrennixDoc::_ExitForUpdate() {
    const std::string url = g_strUrlDownLoad;
    if (IsWebAddress(url)) {
        m_host.OpenUrl(url);
    } else {
        // An address from a file must never start a local program.
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::OnFSCommandSwf()", "_OpenUrl()",
                  "The download address is not an http or https address and was not opened: " +
                      url);
    }
    m_host.Quit();
}

void CBrennixDoc::_StartNewDocument() {
    // A new selection is an untitled document: it must never be saved over the file that was
    // open before without the Save dialog.
    m_nPendingAction = PENDING_NONE;
    _SetDocumentPath("");
    m_strLastData.clear();
    m_stamp = {};
    m_host.SetMovieVariable(kVarNew, "1");
}

void CBrennixDoc::_CarryOut(bool bNoData) {
    switch (m_nPendingAction) {
    case PENDING_NEW:
        _StartNewDocument();
        break;
    case PENDING_OPEN:
        _LoadFromFile(m_strOpenPath);
        if (bNoData)
            m_nPendingAction = PENDING_NONE;
        break;
    case PENDING_SAVE:
        if (bNoData) {
            m_host.ShowNoDataToSave();
            m_nPendingAction = PENDING_NONE;
        }
        break;
    case PENDING_EXIT:
        m_host.Quit();
        break;
    case PENDING_EXIT_UPDATE:
        _ExitForUpdate();
        break;
    default:
        break;
    }
}

void CBrennixDoc::OnFSCommandSwf(const std::string& command, const std::string& /*args*/) {
    try {
        const std::string& data = command;
        if (data.find(kDataMarker) == std::string::npos) {
            _CarryOut(true);
            return;
        }

        bool save = false;
        switch (m_nPendingAction) {
        case PENDING_NEW:
        case PENDING_OPEN:
        case PENDING_EXIT:
        case PENDING_EXIT_UPDATE:
            if (data != m_strLastData) {
                const std::string name =
                    m_strFilePath.empty() ? kUntitled : PathForDisplay(m_strFilePath);
                const std::string prompt = ShownText(
                    "The content in the %s file has changed. \nDo you want to save the changes ?",
                    {name});
                switch (m_host.AskSaveChanges(prompt)) {
                case EAnswer::Yes:
                    save = true;
                    break;
                case EAnswer::No:
                    break;
                case EAnswer::Cancel:
                    m_nPendingAction = PENDING_NONE;
                    return;
                }
            }
            break;
        case PENDING_SAVE:
            save = true;
            break;
        default:
            return;
        }

        if (save && _SaveToFile(data) == 0) {
            m_nPendingAction = PENDING_NONE;
            return;
        }
        // A cancelled Save As dialog has abandoned the action (PENDING_NONE).
        _CarryOut(false);
    } catch (const std::exception& e) {
        _ReportCaught("CBrennixDlg::OnFSCommandSwf()", e);
    }
}

int CBrennixDoc::_SaveToFile(std::string strData) {
    try {
        std::string target;
        if (m_strSaveMode == "OverWrite") {
            target = m_strFilePath;
        } else {
            auto chosen = m_host.AskSavePath(m_strFilePath.empty() ? kUntitled : m_strFilePath);
            if (!chosen) {
                m_nPendingAction = PENDING_NONE;
                return 1;
            }
            target = *chosen;
        }
        if (!_MayReplace(target)) {
            m_nPendingAction = PENDING_NONE;
            return 1; // as a cancelled Save As dialog: nothing to carry out, nothing failed
        }
        CCryptUtil crypt;
        if (crypt.CreateDataFile(target, static_cast<uint32_t>(strData.size()),
                                 reinterpret_cast<const uint8_t*>(strData.data())) == 0) {
            const std::string msg = ComposeErrorMessage("(#2001)");
            LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::_SaveToFile()",
                      "CryptUtil.CreateDataFile()", msg);
            // The code alone does not tell the user what to do differently.
            m_host.ShowError(ShownErrorMessage("(#2001)") + "\n\n" + PathForDisplay(target) +
                             ":\n" + crypt.GetShownFaultText());
            return 0;
        }
        _SetDocumentPath(target);
        m_strLastData = std::move(strData);
        m_stamp = crypt.GetFileStamp();
        return 1;
    } catch (const std::exception& e) {
        _ReportCaught("CBrennixDlg::_SaveToFile()", e);
        return 0;
    }
}

int CBrennixDoc::_LoadFromFile(std::string strPath) {
    try {
        std::string source = strPath;
        if (source.empty()) {
            auto chosen = m_host.AskOpenPath();
            if (!chosen)
                return 0;
            source = *chosen;
        }
        const std::string shown = PathForDisplay(source);
        const std::string damaged = shown + "\n" + kDamagedText;

        CCryptUtil crypt;
        uint32_t length = 0;
        uint8_t* raw = nullptr;
        const int result = crypt.ReadDataFile(source, &length, &raw, kMaxDataFileSize);
        std::unique_ptr<uint8_t[]> plain(raw);
        if (result != 0) {
            if (crypt.GetLastFault() != EDataFault::TooLarge)
                LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::_LoadFromFile()",
                          "CryptUtil.ReadDataFile()", "復号化取得処理に失敗しました。");
            m_host.ShowError(shown + "\n" + _OpenFailureText(crypt, result));
            return result;
        }
        if (_isBinary(plain.get(), static_cast<int32_t>(length)) == 0) {
            LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::_LoadFromFile()", "_isBinary()", damaged);
            m_host.ShowError(shown + "\n" + ShownText(kDamagedText));
            return 4;
        }
        // The movie gets the text up to its first NUL byte.
        const char* text = reinterpret_cast<const char*>(plain.get());
        std::string loaded(text, ::strnlen(text, length));
        plain.reset();
        // Only a text the movie has taken counts as the last opened one: until it answers,
        // the previous document stays.
        m_pendingLoad = CPendingLoad{source, std::move(loaded), crypt.GetFileStamp()};
        try {
            m_host.SetMovieVariable(kVarLoad, m_pendingLoad->strText);
        } catch (...) {
            m_pendingLoad.reset();
            throw;
        }
        m_host.AwaitLoadAnswer();
        return 0;
    } catch (const std::exception& e) {
        _ReportCaught("CBrennixDlg::_LoadFromFile()", e);
        return 1;
    }
}

void CBrennixDoc::OnMovieLoadAnswer(bool bTaken) {
    if (!m_pendingLoad)
        return; // an answer nobody waits for (a late one, after the bound)
    CPendingLoad load = std::move(*m_pendingLoad);
    m_pendingLoad.reset();
    if (bTaken) {
        _SetDocumentPath(load.strPath);
        m_strLastData = std::move(load.strText);
        m_stamp = load.stamp;
    } else {
        // The movie has told the user why on its own screen; support finds it here.
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::_LoadFromFile()", "nLoad",
                  "The movie did not take the text of " + load.strPath +
                      "; the open document is unchanged.");
    }
    m_host.LoadAnswered();
}

void CBrennixDoc::_SetDocumentPath(const std::string& strPath) {
    m_strFilePath = strPath;
    // The movie prints the name on its record; a movie that cannot take it loses only that,
    // and support finds why in the log.
    try {
        m_host.SetMovieVariable(kVarFileName, FileNameOf(strPath));
    } catch (const std::exception& e) {
        LogReport(g_ErrorLog, BRX_SITE, "CBrennixDlg::_SetDocumentPath()", "SetVariable()",
                  ExceptionText(e));
    }
}

std::string CBrennixDoc::_OpenFailureText(const CCryptUtil& crypt, int nResult) {
    if (nResult == 4)
        return ShownText(kDamagedText);
    const int err = crypt.GetLastErrno();
    switch (crypt.GetLastFault()) {
    case EDataFault::TooLarge:
        return ShownText("This file is too large to be a selection data file (the limit is %s "
                         "MiB).\nThe file cannot be used.",
                         {std::to_string(kMaxDataFileSize >> 20)});
    case EDataFault::NotRegular:
        return ShownText(kNotAFileText);
    case EDataFault::Changed:
        return ShownText(kChangedWhileReadText);
    case EDataFault::Open:
    case EDataFault::Status:
    case EDataFault::Read:
        // An intact file may still not open: none of these is a damaged one.
        if (err == ENOENT || err == ENOTDIR)
            return ShownText(kNotFoundText);
        if (err == EACCES || err == EPERM)
            return ShownText(kNoPermissionText);
        if (err == ENAMETOOLONG)
            return ShownText(kNameTooLongText);
        if (err == EISDIR)
            return ShownText(kNotAFileText);
        if (err != 0)
            return ShownText(kCannotReadText, {std::generic_category().message(err)});
        return ShownText(kDamagedText); // ended before its own length fields: cut short
    default:
        return ShownText(kDamagedText);
    }
}

bool CBrennixDoc::_MayReplace(const std::string& strTarget) {
    if (strTarget != m_strFilePath || !m_stamp.IsSet())
        return true;
    struct stat st {};
    if (::stat(strTarget.c_str(), &st) == 0 && CFileStamp::Of(st) == m_stamp)
        return true;
    // Changed, replaced or removed by someone else: the last save would silently win.
    return m_host.AskReplaceChangedFile(PathForDisplay(strTarget) + "\n" +
                                        ShownText(kChangedOnDiskText));
}

int CBrennixDoc::_isBinary(const uint8_t* pText, int32_t nLength) {
    return (pText == nullptr || nLength == 0) ? 0 : 1;
}
