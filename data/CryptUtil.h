#pragma once

#include <cstdint>
#include <string>

#include <nettle/arcfour.h>

#include "app/ErrorLog.h"
#include "app/FileUtil.h"

// The largest data file the program opens. Selection texts are a few kilobytes; this keeps a
// wrong or hostile file from tying up the window and its memory. nsrtool has no such limit.
constexpr uint64_t kMaxDataFileSize = uint64_t{4} << 20;

// Why the last CreateDataFile/ReadDataFile call on an instance did not succeed. The result codes
// stay as they are (1/0 and 0/1/4); this only lets a caller such as nsrtool say what went wrong.
enum class EDataFault {
    None,
    Parameter,      // empty path or null pointer
    Encipher,       // the cipher key for writing could not be prepared
    Open,           // the file (or the temporary file beside it) cannot be opened
    NotRegular,     // a folder, pipe, device or socket: no data file is there or goes there
    FolderLocked,   // the folder of the target cannot be written (the target itself may be)
    Status,         // the file's size cannot be obtained
    TooLarge,       // larger than the caller's limit; nothing was read
    TooShort,       // below the 8 bytes of the two length fields
    DigestTooLarge, // the digest length field reaches beyond the end of the file
    Read,           // fewer bytes arrived than the file's size promised
    SizeMismatch,   // the file is not exactly as long as its length fields say
    DigestMismatch, // the stored digest does not match the ciphertext
    Decipher,       // the cipher key for reading could not be prepared
    Write,          // writing, flushing or replacing the file failed
    Input,          // the text to encode could not be read (or changed while being read)
    Changed,        // the data file changed (another program wrote it) while it was being read
};

// The reader and writer of the data files (*.nsr): RC4 under the fixed key, MD5 over the
// ciphertext.
// Every failure is recorded through the instance's own log; nothing is shown to the user here.
// Buffers handed back are new uint8_t[] owned by the caller (delete[]).
class CCryptUtil {
public:
    CCryptUtil();
    ~CCryptUtil();
    CCryptUtil(const CCryptUtil&) = delete;
    CCryptUtil& operator=(const CCryptUtil&) = delete;

    // 1 when the key is ready (also when it already was), 0 on failure.
    int InitCrypt();

    // 1 the file was written, 0 it was not (the previous file, if any, is then left as it was).
    int CreateDataFile(std::string strPath, uint32_t dwLen, const uint8_t* pData);
    // 0 read and both outputs set; 1 failure, recorded; 4 the file is not intact, not recorded.
    // A file larger than qwMaxSize bytes is refused (1, recorded) before anything is read.
    int ReadDataFile(std::string strPath, uint32_t* pdwLen, uint8_t** ppData,
                     uint64_t qwMaxSize = UINT64_MAX);

    // Streaming forms for nsrtool: files of any size go through in chunks, a few of them in
    // memory at a time, with the same checks, results and records as the two above.
    // Checks the data file and writes its text to nOutFd (none when < 0: only the check).
    // bCheckFirst: the whole file is checked before the first byte goes out (for an output
    // that cannot be taken back); otherwise the caller discards the output unless 0 comes back.
    int DecodeDataFile(std::string strPath, int nOutFd, bool bCheckFirst, uint32_t* pdwLen);
    // Writes the text read from nInFd up to its end as the data file strPath. A regular file is
    // replaced only once complete; a pipe or device gets the bytes directly (the input is then
    // read twice when it is a file, or held in memory when it is not).
    int EncodeDataFile(int nInFd, std::string strPath);

    // The reason for the last failed CreateDataFile/ReadDataFile (None after a success).
    EDataFault GetLastFault() const { return m_nLastFault; }
    // One line of English for tools and the log, e.g. "cannot open: No such file or
    // directory".
    std::string GetLastFaultText() const;
    // The same in the user's language, for the window (the OS's part in the locale's words).
    std::string GetShownFaultText() const;
    // The errno behind the last fault (0 when there is none).
    int GetLastErrno() const { return m_nLastErrno; }
    // The data file as the last successful read or write found or left it: a later look at
    // the file tells whether anyone has changed it since.
    const CFileStamp& GetFileStamp() const { return m_stamp; }

    CErrorLog m_log;

private:
    void _SetFault(EDataFault nFault, int nErrno = 0, uint64_t qwSize = 0, uint64_t qwNeeded = 0);
    int _FailWrite(int nErrno);
    // The checks before a data file is written and the output's opening: arguments, the fresh
    // instance's key, the target; 0 when refused (recorded). A pipe or device gets the bytes
    // directly only when bAllowDirect.
    int _BeginWrite(const std::string& strPath, bool bHaveText, bool bAllowDirect,
                    CCryptUtil* pCrypt, COutputFile* pOut);
    int _FinishWrite(COutputFile* pOut);
    // Checks the arguments, opens a data file, reads its fields up to the ciphertext and
    // prepares the fresh instance's key: -1 to go on (*pdwCipherLen and the 16 bytes of pStored
    // set), otherwise ReadDataFile's result.
    int _BeginRead(const std::string& strPath, bool bOutputs, uint64_t qwMaxSize,
                   CCryptUtil* pCrypt, CFd* pFile, uint32_t* pdwCipherLen, uint8_t* pStored);
    int _FailOpen(int nErr);
    int _ReadFailed(int nErr, int nFd);
    // Records that the stored digest does not match; returns 4. A file that changed while it
    // was read is not called damaged: 1, recorded.
    int _DigestMismatch(uint32_t dwCipherLen, int nFd);
    // 1 (recorded) when the file open as nFd is no longer as it was opened, else 0.
    int _ChangedWhileRead(int nFd);
    int _FailInput(int nErr);

    arcfour_ctx m_rc4Key; // key schedule of the fixed key; copied so each call starts afresh
    EDataFault m_nLastFault = EDataFault::None;
    int m_nLastErrno = 0;
    uint64_t m_qwFaultSize = 0;   // size of the file as found
    uint64_t m_qwFaultNeeded = 0; // size its fields call for
    std::string m_strFaultPath;   // the folder or file the fault is about
    CFileStamp m_stamp;           // the file being read or last read or written
};
