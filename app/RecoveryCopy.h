#pragma once

#include "app/FileUtil.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// A copy of the changes not yet saved, kept where the next start finds it should this instance
// end without a clean exit (killed, a crash, the display gone). Each running instance has its
// own copy: "<id>.nsr" enciphered like a data file, "<id>.name" with the document's path, and
// "<id>.lock", held locked while the instance runs. A copy whose lock nobody holds was left by
// an instance that is gone.
class CRecoveryCopy {
public:
    // strDir: the folder of the copies; created (mode 0700) on the first write.
    explicit CRecoveryCopy(std::string strDir = DefaultDir());
    // Lets go of the lock; the copy stays unless Remove was called.
    ~CRecoveryCopy();
    CRecoveryCopy(const CRecoveryCopy&) = delete;
    CRecoveryCopy& operator=(const CRecoveryCopy&) = delete;

    // $XDG_STATE_HOME/brennix/, or ~/.local/state/brennix/ (a relative XDG_STATE_HOME is
    // ignored, as the base directory rules say).
    static std::string DefaultDir();
    const std::string& GetDir() const { return m_strDir; }

    // Replaces this instance's copy as a whole: the text of the selection and the path of its
    // document ("" for an untitled one). False when it could not be written (the previous copy
    // stays); GetLastError tells why.
    bool Write(const std::string& strDocPath, const std::string& strText);
    // Removes this instance's copy (saved, new, or a clean exit).
    void Remove();
    bool HasCopy() const { return m_bWritten; }
    const std::string& GetLastError() const { return m_strLastError; }
    // The path of this instance's data copy ("" before the first write).
    std::string GetCopyPath() const;

    // A copy left by an instance that is gone, held by this one while it is being offered.
    struct CFound {
        std::string strId;
        std::string strDocPath; // "" for an untitled document
        std::time_t when = 0;   // when the copy was last written
    };
    // The copies nobody holds, newest first; this instance holds them from now on.
    std::vector<CFound> TakeOrphans();
    // The text of a found copy, or nothing when it cannot be read as a data file.
    std::optional<std::string> Read(const CFound& found) const;
    // Removes a found copy (restored, or declined).
    void Discard(const CFound& found);

private:
    bool _Lock();
    std::string _Path(const std::string& strId, const char* szExt) const;

    std::string m_strDir;
    std::string m_strId;
    CFd m_lock;
    bool m_bWritten = false;
    std::string m_strLastError;
    // Locks of the orphans taken, by id.
    std::vector<std::pair<std::string, int>> m_taken;
};
