#pragma once

#include "app/FileUtil.h"
#include "app/ShownText.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

class CCryptUtil;

// What the main window does when the movie hands over its data.
enum PendingAction : int32_t {
    PENDING_NONE = 1,
    PENDING_NEW = 2,
    PENDING_OPEN = 3,
    PENDING_SAVE = 4,
    PENDING_EXIT = 5,
    PENDING_EXIT_UPDATE = 6,
};

// What the document needs of the window around it: the movie, the questions and boxes, the
// browser and the end of the program. The window supplies the real ones; the core tests a
// recorder.
class CDocumentHost {
public:
    enum class EAnswer { Yes, No, Cancel };

    virtual void SetMovieVariable(const std::string& strName, const std::string& strValue) = 0;
    // "Save" box with Yes, No and Cancel and the warning icon.
    virtual EAnswer AskSaveChanges(const std::string& strPrompt) = 0;
    // "Save" box with Yes and No and the warning icon, before a save over a file that another
    // program has changed since it was opened or saved here; true: replace it.
    virtual bool AskReplaceChangedFile(const std::string& strPrompt) = 0;
    // "There is no data to save." with caption "Save" and OK.
    virtual void ShowNoDataToSave() = 0;
    // Save dialog proposing strInitial; the chosen full path, or nothing when cancelled.
    virtual std::optional<std::string> AskSavePath(const std::string& strInitial) = 0;
    // Open dialog; the chosen full path, or nothing when cancelled.
    virtual std::optional<std::string> AskOpenPath() = 0;
    // "Error" box with the error icon.
    virtual void ShowError(const std::string& strText) = 0;
    // Shows an address in the user's browser.
    virtual void OpenUrl(const std::string& strUrl) = 0;
    // Ends the program.
    virtual void Quit() = 0;
    // A text has been handed to the movie and its answer is awaited (the window bounds the
    // wait); then the answer has come.
    virtual void AwaitLoadAnswer() {}
    virtual void LoadAnswered() {}

protected:
    ~CDocumentHost() = default;
};

// The open selection document: the current file, the text last opened or saved, and the
// two-step requests (ask the movie for its data, act when it answers). It runs without a
// window: everything it shows or asks goes through its host.
class CBrennixDoc {
public:
    using EAnswer = CDocumentHost::EAnswer;

    explicit CBrennixDoc(CDocumentHost& host) : m_host(host) {}
    CBrennixDoc(const CBrennixDoc&) = delete;
    CBrennixDoc& operator=(const CBrennixDoc&) = delete;

    // Requests: record the pending action and save mode, then ask the movie for its data.
    int _RequestNew();
    int _RequestOpen();
    int _RequestSave();
    int _RequestSaveAs();
    int _RequestExit(bool bForUpdate);
    // Open as File > Open does, with strPath in place of the Open dialog's choice (a file
    // dropped on the window): the unsaved-changes question comes first.
    int _RequestOpenFile(const std::string& strPath);

    // A selection recovered after the program ended unexpectedly, now in the movie: it belongs
    // to strPath ("" untitled) and counts as changed until it is saved.
    void _TakeRecovered(const std::string& strPath) {
        _SetDocumentPath(strPath);
        m_strLastData.clear();
    }

    // The movie's answer: command is its data; args is never read.
    void OnFSCommandSwf(const std::string& command, const std::string& args);

    // 1 saved (or the Save As dialog was cancelled), 0 the save failed.
    int _SaveToFile(std::string strData);
    // 0 opened (or the Open dialog was cancelled), 1 failure, 4 not intact or no text.
    // "Opened" means handed to the movie: the file becomes the document only when the movie
    // says it took the text (OnMovieLoadAnswer).
    int _LoadFromFile(std::string strPath);
    // The movie's answer to a text handed over by _LoadFromFile. A refused text (or no answer
    // in time, which the window reports as refused) leaves the previous document in place.
    void OnMovieLoadAnswer(bool bTaken);
    bool IsLoadPending() const { return m_pendingLoad.has_value(); }
    static int _isBinary(const uint8_t* pText, int32_t nLength);

    PendingAction GetPendingAction() const { return m_nPendingAction; }
    const std::string& GetSaveMode() const { return m_strSaveMode; }
    // The document's file; "" for an untitled one.
    const std::string& GetFilePath() const { return m_strFilePath; }
    // The text last opened or saved: the movie's data differ from it when there are changes.
    const std::string& GetLastData() const { return m_strLastData; }

    static constexpr const char* kDataMarker = "XML_PARA_VER";
    static constexpr const char* kUntitled = "untitled.nsr";
    static constexpr const char* kSaveFilter =
        BRX_TEXT("TARVOS-N series Model Selection System Data(*.nsr)|*.nsr");
    // "All Files" is "*": "*.*" would hide names without a dot.
    static constexpr const char* kOpenFilter =
        BRX_TEXT("TARVOS-N series Model Selection System Data(*.nsr)|*.nsr|All Files|*");
    static constexpr const char* kDamagedText =
        BRX_TEXT("The contents of this file are damaged or corrupted.\nThe file cannot be used.");
    // Shown after the path when the file to open is not there (named on the command line).
    static constexpr const char* kNotFoundText =
        BRX_TEXT("File not found.\nCheck the file name and try again.");
    // Shown after the path for the other reasons an intact file cannot be opened.
    static constexpr const char* kNoPermissionText =
        BRX_TEXT("You do not have permission to read this file.");
    static constexpr const char* kNotAFileText =
        BRX_TEXT("This is a folder or a device, not a file.\nThe file cannot be used.");
    static constexpr const char* kNameTooLongText =
        BRX_TEXT("The file name is too long.\nThe file cannot be opened.");
    static constexpr const char* kChangedWhileReadText =
        BRX_TEXT("The file changed while it was being read.\nTry again once the program writing "
                 "it has finished.");
    static constexpr const char* kCannotReadText = BRX_TEXT("The file cannot be read: %s.");
    // Asked after the path before a save over a file changed by another program.
    static constexpr const char* kChangedOnDiskText =
        BRX_TEXT("This file has been changed by another program since it was opened or last "
                 "saved.\nDo you want to replace it with your changes?");

private:
    struct CPendingLoad {
        std::string strPath;
        std::string strText;
        CFileStamp stamp;
    };

    // Records what to do when the data arrive, then asks the movie for them.
    int _Request(PendingAction nAction, const char* szSaveMode);
    // Carries out the pending action once its data are settled: bNoData when the movie had
    // none (nothing to ask about, nothing to save).
    void _CarryOut(bool bNoData);
    void _ExitForUpdate();
    void _ReportCaught(const char* label, const std::exception& e);
    // The movie starts an empty selection, which is an untitled document.
    void _StartNewDocument();
    // The open document's path; the movie is told its file name.
    void _SetDocumentPath(const std::string& strPath);
    // Why the file to open could not be used, as the user is told it (after the path).
    static std::string _OpenFailureText(const CCryptUtil& crypt, int nResult);
    // False when strTarget is the document's file, another program has changed it since it
    // was opened or saved here, and the user does not want it replaced.
    bool _MayReplace(const std::string& strTarget);

    CDocumentHost& m_host;
    PendingAction m_nPendingAction = PENDING_NONE;
    std::string m_strSaveMode;
    std::string m_strFilePath;
    std::string m_strLastData;
    // The document's file as it was opened or last saved here.
    CFileStamp m_stamp;
    // The file a pending Open opens; empty: ask with the Open dialog.
    std::string m_strOpenPath;
    std::optional<CPendingLoad> m_pendingLoad;
};

// True for the name of a selection data file: it ends with ".nsr" (any case).
bool IsDataFileName(const std::string& strPath);
