/*
 * Keeps a copy of unsaved text in a private per-user folder, under an id made of the process id
 * and a random hex number. Each id has three files: ".lock", flocked for as long as its instance
 * lives; ".name", holding the document's path; and ".nsr", holding the text as a CCryptUtil data
 * file. Write takes the lock before writing anything, then writes the name, then the copy.
 * TakeOrphans claims other ids whose lock is free and keeps those locks in m_taken until Discard
 * or destruction.
 */
#include "app/RecoveryCopy.h"

#include "data/CryptUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates each prefix ending just before a slash, then the whole path, with mode 0700. For "/a/b"
// it makes "/a", then "/a/b". Levels that already exist keep their mode, and the final stat
// rejects a non-folder that made mkdir report EEXIST.
bool make_private_dirs(const std::string& strDir) {
    // Each missing level is made private: the copies are the user's unsaved work.
    for (std::size_t at = 1; at <= strDir.size(); ++at) {
        if (at != strDir.size() && strDir[at] != '/')
            continue;
        const std::string part = strDir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(strDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string new_id() {
    std::random_device rd;
    std::ostringstream id;
    id << ::getpid() << '-' << std::hex << rd();
    return id.str();
}

// Strictly longer, so a bare ".lock" never yields an empty id.
bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

} // namespace

CRecoveryCopy::CRecoveryCopy(std::string strDir) : m_strDir(std::move(strDir)), m_strId(new_id()) {
    if (!m_strDir.empty() && m_strDir.back() != '/')
        m_strDir += '/';
}

// With a copy on disk the lock file stays, so a later TakeOrphans can find this id. Closing the
// taken descriptors releases their flocks.
CRecoveryCopy::~CRecoveryCopy() {
    if (!m_bWritten)
        ::unlink(_Path(m_strId, ".lock").c_str());
    for (const auto& taken : m_taken)
        ::close(taken.second);
}

std::string CRecoveryCopy::DefaultDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/brennix/";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.local/state/brennix/";
}

std::string CRecoveryCopy::_Path(const std::string& strId, const char* szExt) const {
    return m_strDir + strId + szExt;
}

std::string CRecoveryCopy::GetCopyPath() const {
    return m_bWritten ? _Path(m_strId, ".nsr") : std::string();
}

bool CRecoveryCopy::_Lock() {
    if (m_lock.IsOpen())
        return true;
    if (!make_private_dirs(m_strDir.substr(0, m_strDir.size() - 1)))
        return false;
    CFd fd(::open(_Path(m_strId, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // Non-blocking: if another holder already has this id's lock, Write fails at once rather than
    // waiting.
    if (!fd.IsOpen() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    m_lock.Reset(fd.Release());
    return true;
}

bool CRecoveryCopy::Write(const std::string& strDocPath, const std::string& strText) {
    if (!_Lock()) {
        m_strLastError = m_strDir + ": " + std::strerror(errno);
        return false;
    }
    // The name first: a copy is never paired with another document's name.
    const std::string namePath = _Path(m_strId, ".name");
    {
        CAtomicFile name;
        // The name is for this user only, like the copy.
        if (!name.Create(namePath) || ::fchmod(name.Fd(), 0600) != 0 ||
            !WriteFull(name.Fd(), strDocPath.data(), strDocPath.size()) || !name.Commit(false)) {
            m_strLastError = namePath + ": " + std::strerror(errno);
            return false;
        }
    }
    const std::string copyPath = _Path(m_strId, ".nsr");
    CCryptUtil crypt;
    // Here a result of 0 means failure, and the text length is cut to 32 bits.
    if (crypt.CreateDataFile(copyPath, static_cast<uint32_t>(strText.size()),
                             reinterpret_cast<const uint8_t*>(strText.data())) == 0) {
        m_strLastError = copyPath + ": " + crypt.GetLastFaultText();
        return false;
    }
    // A new file gets the usual mode; the copy is for this user only (the folder is too).
    ::chmod(copyPath.c_str(), 0600);
    // Decides both what GetCopyPath returns and whether the destructor removes the lock file.
    m_bWritten = true;
    return true;
}

// The lock file is kept, so this id stays held by this instance.
void CRecoveryCopy::Remove() {
    if (!m_bWritten)
        return;
    ::unlink(_Path(m_strId, ".nsr").c_str());
    ::unlink(_Path(m_strId, ".name").c_str());
    m_bWritten = false;
}

std::vector<CRecoveryCopy::CFound> CRecoveryCopy::TakeOrphans() {
    std::vector<CFound> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(m_strDir.c_str()), ::closedir);
    if (!dir)
        return found;
    std::vector<std::string> locks;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (ends_with(name, ".lock"))
            locks.push_back(name.substr(0, name.size() - 5));
    }
    // A lock that cannot be taken belongs to an instance that is still running. A lock that is
    // taken stays held in m_taken, so a second instance running TakeOrphans skips these copies.
    for (const std::string& id : locks) {
        if (id == m_strId)
            continue;
        const int fd = ::open(_Path(id, ".lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // its instance still runs
            continue;
        }
        struct stat st {};
        if (::stat(_Path(id, ".nsr").c_str(), &st) != 0) {
            // Nothing was left to recover: only the lock remains.
            ::unlink(_Path(id, ".name").c_str());
            ::unlink(_Path(id, ".lock").c_str());
            ::close(fd);
            continue;
        }
        CFound copy;
        copy.strId = id;
        // Its modification time orders the results, newest first.
        copy.when = st.st_mtime;
        std::ifstream in(_Path(id, ".name"), std::ios::binary);
        // A missing ".name" file gives an empty document path.
        copy.strDocPath.assign(std::istreambuf_iterator<char>(in), {});
        m_taken.emplace_back(id, fd);
        found.push_back(std::move(copy));
    }
    std::sort(found.begin(), found.end(),
              [](const CFound& a, const CFound& b) { return a.when > b.when; });
    return found;
}

std::optional<std::string> CRecoveryCopy::Read(const CFound& found) const {
    CCryptUtil crypt;
    uint32_t length = 0;
    uint8_t* raw = nullptr;
    // Unlike CreateDataFile, 0 means success here, and kMaxDataFileSize bounds what is read.
    if (crypt.ReadDataFile(_Path(found.strId, ".nsr"), &length, &raw, kMaxDataFileSize) != 0)
        return std::nullopt;
    std::unique_ptr<uint8_t[]> plain(raw);
    const char* text = reinterpret_cast<const char*>(plain.get());
    // The text ends at the first NUL within length, if there is one.
    return std::string(text, ::strnlen(text, length));
}

void CRecoveryCopy::Discard(const CFound& found) {
    ::unlink(_Path(found.strId, ".nsr").c_str());
    ::unlink(_Path(found.strId, ".name").c_str());
    ::unlink(_Path(found.strId, ".lock").c_str());
    // Closing the descriptor releases the lock that TakeOrphans took on this id.
    for (auto it = m_taken.begin(); it != m_taken.end(); ++it) {
        if (it->first == found.strId) {
            ::close(it->second);
            m_taken.erase(it);
            break;
        }
    }
}
