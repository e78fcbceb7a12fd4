#include "app/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <thread>
#include <unistd.h>

namespace {

// Larger single transfers gain nothing and some kernels cap them anyway.
constexpr std::size_t kIoChunk = std::size_t{1} << 30;
constexpr std::size_t kTagDigits = 16;

std::string random_tag() {
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        static uint64_t counter = 0;
        value = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr)) ^
                (++counter * 0x9E3779B97F4A7C15ull);
    }
    char buf[kTagDigits + 1];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
    return buf;
}

std::string folder_or_dot(const std::string& strPath) {
    std::string dir = FolderOf(strPath);
    return dir.empty() ? std::string(".") : dir;
}

// Temporary names: ".brx", 16 hexadecimal digits, then the kind. Short, so they fit wherever the
// target's own name fits; the same in every folder, so a save cleans up after any killed one.
constexpr char kTempPrefix[] = ".brx";
constexpr char kTempSuffix[] = ".tmp";
constexpr char kCopySuffix[] = ".old";
// How long a save into the file itself waits for another one to finish.
constexpr int kInPlaceLockBoundMs = 10000;

std::string temp_name(const char* suffix) {
    return kTempPrefix + random_tag() + suffix;
}

bool is_temp_name(const std::string& name) {
    const std::size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (name.size() != prefix + kTagDigits + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
        name.compare(prefix + kTagDigits, suffix, kTempSuffix) != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + kTagDigits; ++i)
        if (!std::strchr("0123456789abcdef", name[i]) || name[i] == '\0')
            return false;
    return true;
}

// Copies the whole of `from` over `to` from its start and cuts `to` to that length.
bool copy_contents(int from, int to) {
    std::vector<uint8_t> buf(std::size_t{256} << 10);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buf.data(), buf.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!WriteFull(to, buf.data(), static_cast<std::size_t>(got), at))
            return false;
        at += got;
    }
    return ::ftruncate(to, at) == 0;
}

bool unnamed_files_can_be_linked() {
    // The unnamed file gets its name through its /proc entry; without /proc it never could.
    return ::access("/proc/self/fd", X_OK) == 0;
}

} // namespace

std::size_t ReadFull(int fd, void* p, std::size_t n) {
    auto* bytes = static_cast<uint8_t*>(p);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t want = n - done < kIoChunk ? n - done : kIoChunk;
        const ssize_t got = ::read(fd, bytes + done, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (got == 0) {
            errno = 0;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool WriteFull(int fd, const void* p, std::size_t n, off_t at, std::size_t* pnDone) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    std::size_t done = 0;
    bool ok = true;
    while (done < n) {
        const std::size_t want = n - done < kIoChunk ? n - done : kIoChunk;
        const ssize_t put = at < 0
                                ? ::write(fd, bytes + done, want)
                                : ::pwrite(fd, bytes + done, want, at + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (put == 0) {
            errno = EIO;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (pnDone)
        *pnDone = done;
    return ok;
}

bool CFd::Close() {
    if (m_fd < 0)
        return true;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0;
}

bool LockWithin(int fd, int nBoundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nBoundMs);
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

int OpenRegularFile(const std::string& strPath, struct stat* pSt) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused right after.
    CFd file(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        return -1;
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    if (pSt)
        *pSt = st;
    return file.Release();
}

std::string FolderOf(const std::string& strPath) {
    const std::size_t slash = strPath.rfind('/');
    return slash == std::string::npos ? std::string() : strPath.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& strPath) {
    return strPath.substr(FolderOf(strPath).size());
}

std::string FollowLink(const std::string& strPath) {
    struct stat st {};
    if (::lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(strPath.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return strPath;
}

std::string EscapeInvalidUtf8(const std::string& strText) {
    std::string out;
    out.reserve(strText.size());
    const auto* p = reinterpret_cast<const unsigned char*>(strText.data());
    const std::size_t n = strText.size();
    for (std::size_t i = 0; i < n;) {
        // The length of a well-formed sequence starting at i (RFC 3629), 0 when there is none.
        std::size_t len = 0;
        const unsigned char c = p[i];
        if (c < 0x80)
            len = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        if (len > 1) {
            if (i + len > n)
                len = 0;
            for (std::size_t k = 1; len && k < len; ++k)
                if ((p[i + k] & 0xC0) != 0x80)
                    len = 0;
            // No overlong forms, no surrogates, nothing above U+10FFFF.
            if (len == 3 && ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0)))
                len = 0;
            if (len == 4 && ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90)))
                len = 0;
        }
        if (len == 0) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
        } else {
            out.append(strText, i, len);
            i += len;
        }
    }
    return out;
}

std::string PathForDisplay(const std::string& strPath, std::size_t nMaxChars) {
    const std::string text = EscapeInvalidUtf8(strPath);
    // Character starts: the text is valid UTF-8 now.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    if (starts.size() <= nMaxChars || nMaxChars < 3)
        return text;
    // More of the end than of the beginning: the end holds the file's own name.
    const std::size_t tail = (nMaxChars - 1) * 3 / 5, head = nMaxChars - 1 - tail;
    return text.substr(0, starts[head]) + "…" + text.substr(starts[starts.size() - tail]);
}

CFileStamp CFileStamp::Of(const struct stat& st) {
    CFileStamp stamp;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    return stamp;
}

bool CanCreateBeside(const std::string& strPath) {
    return ::faccessat(AT_FDCWD, folder_or_dot(strPath).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool SyncFolderOf(const std::string& strPath) {
    CFd dir(::open(folder_or_dot(strPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen())
        return true;
    if (::fsync(dir.Get()) != 0 && errno != EINVAL)
        return false;
    return dir.Close();
}

void CAtomicFile::_RemoveStale() {
    const int savedErrno = errno;
    const int fd = ::dup(m_dir.Get());
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d && fd >= 0)
        ::close(fd);
    if (d) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (!is_temp_name(name))
                continue;
            CFd file(::openat(m_dir.Get(), name.c_str(),
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            struct stat st {
            }, again{};
            if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::geteuid())
                continue;
            // A save in progress holds its file locked until it has its final name, even
            // when killed (the lock goes with the process).
            if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            if (::fstatat(m_dir.Get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
                again.st_ino == st.st_ino && again.st_dev == st.st_dev)
                ::unlinkat(m_dir.Get(), name.c_str(), 0);
        }
        ::closedir(d);
    }
    errno = savedErrno;
}

bool CAtomicFile::Create(const std::string& strTarget) {
    Discard();
    m_bInPlace = false;
    m_written = {};
    m_strName = FileNameOf(strTarget);
    if (m_strName.empty() || m_strName == "." || m_strName == "..") {
        errno = EISDIR;
        return false;
    }
    const std::string dir = folder_or_dot(strTarget);
    m_dir.Reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_dir.IsOpen() && errno == EACCES) // a folder one may write in but not list
        m_dir.Reset(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_dir.IsOpen())
        return false;
    struct stat target {};
    const bool bExists = ::fstatat(m_dir.Get(), m_strName.c_str(), &target, 0) == 0;
    if (!bExists && errno != ENOENT)
        return false;
    if (bExists && S_ISDIR(target.st_mode)) {
        errno = EISDIR;
        return false;
    }
    _RemoveStale();
    m_bUnnamed = false;
    if (unnamed_files_can_be_linked()) {
        m_file.Reset(::openat(m_dir.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (m_file.IsOpen())
            m_bUnnamed = true;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != EBADF)
            return false; // a real failure (no rights, a full disk), not a missing feature
    }
    for (int attempt = 0; attempt < 32 && !m_file.IsOpen(); ++attempt) {
        const std::string name = temp_name(kTempSuffix);
        m_file.Reset(::openat(m_dir.Get(), name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (m_file.IsOpen())
            m_strTemp = name;
        else if (errno != EEXIST)
            return false;
    }
    if (!m_file.IsOpen())
        return false;
    // Marks the file as in use for the clean-up of a save running beside this one.
    (void)::flock(m_file.Get(), LOCK_EX | LOCK_NB);
    if (!bExists)
        return true;

    // Who may read the file stays as it was.
    struct stat mine {};
    const bool bOwnerKept = ::fstat(m_file.Get(), &mine) == 0 &&
                            ((mine.st_uid == target.st_uid && mine.st_gid == target.st_gid) ||
                             ::fchown(m_file.Get(), target.st_uid, target.st_gid) == 0);
    if (bOwnerKept && target.st_nlink <= 1) {
        // After the owner: a change of owner clears the set-id bits.
        (void)::fchmod(m_file.Get(), target.st_mode & 07777);
        return true;
    }
    m_bInPlace = true;
    m_target.Reset(::openat(m_dir.Get(), m_strName.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!m_target.IsOpen()) {
        Discard();
        return false;
    }
    return true;
}

bool CAtomicFile::Commit(bool bDurable) {
    if (!m_file.IsOpen()) {
        errno = EBADF;
        return false;
    }
    if (bDurable && ::fsync(m_file.Get()) != 0)
        return false;
    if (m_bInPlace)
        return _CommitInPlace(bDurable);
    if (m_bUnnamed) {
        // A name for the moment of the rename; rename can replace a file, linkat cannot.
        const std::string proc = "/proc/self/fd/" + std::to_string(m_file.Get());
        for (int attempt = 0; attempt < 32 && m_strTemp.empty(); ++attempt) {
            const std::string name = temp_name(kTempSuffix);
            if (::linkat(AT_FDCWD, proc.c_str(), m_dir.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_strTemp = name;
            else if (errno != EEXIST)
                return false;
        }
        if (m_strTemp.empty())
            return false;
        m_bUnnamed = false;
    }
    // The file is still open and locked here: another save's clean-up leaves it alone.
    if (::renameat(m_dir.Get(), m_strTemp.c_str(), m_dir.Get(), m_strName.c_str()) != 0)
        return false;
    m_strTemp.clear(); // it is the target now
    struct stat st {};
    if (::fstat(m_file.Get(), &st) == 0)
        m_written = CFileStamp::Of(st);
    if (!m_file.Close())
        return false;
    if (bDurable && ::fsync(m_dir.Get()) != 0 && errno != EINVAL && errno != EBADF)
        return false;
    return true;
}

bool CAtomicFile::_CommitInPlace(bool bDurable) {
    // One writer at a time: two saves of the file writing into it at once would mix their
    // contents. Another save holds the lock for as long as its copying takes.
    if (!LockWithin(m_target.Get(), kInPlaceLockBoundMs))
        return false;
    // First a copy of what the file holds now, on disk beside it: a write that fails half way
    // puts it back, and a killed one leaves it for the user.
    CFd copy;
    std::string copyName;
    for (int attempt = 0; attempt < 32 && !copy.IsOpen(); ++attempt) {
        copyName = temp_name(kCopySuffix);
        copy.Reset(::openat(m_dir.Get(), copyName.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!copy.IsOpen() && errno != EEXIST)
            return false;
    }
    if (!copy.IsOpen())
        return false;
    CFd previous(::openat(m_dir.Get(), m_strName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat was {
    }, now{};
    bool copied = previous.IsOpen() && ::fstat(previous.Get(), &was) == 0 &&
                  ::fstat(m_target.Get(), &now) == 0;
    // The copy must be of the file about to be written, not of another one put at its name.
    if (copied && (was.st_ino != now.st_ino || was.st_dev != now.st_dev)) {
        errno = EAGAIN;
        copied = false;
    }
    copied = copied && copy_contents(previous.Get(), copy.Get()) &&
             (!bDurable || ::fsync(copy.Get()) == 0);
    if (!copied) {
        const int err = errno;
        ::unlinkat(m_dir.Get(), copyName.c_str(), 0);
        errno = err;
        return false;
    }
    if (!copy_contents(m_file.Get(), m_target.Get()) ||
        (bDurable && ::fsync(m_target.Get()) != 0)) {
        const int err = errno;
        if (copy_contents(copy.Get(), m_target.Get()) && ::fsync(m_target.Get()) == 0)
            ::unlinkat(m_dir.Get(), copyName.c_str(), 0);
        errno = err;
        return false;
    }
    ::unlinkat(m_dir.Get(), copyName.c_str(), 0);
    struct stat st {};
    if (::fstat(m_target.Get(), &st) == 0)
        m_written = CFileStamp::Of(st);
    const bool closed = m_target.Close();
    Discard();
    return closed;
}

void CAtomicFile::Discard() {
    const int savedErrno = errno;
    if (!m_strTemp.empty() && m_dir.IsOpen()) {
        ::unlinkat(m_dir.Get(), m_strTemp.c_str(), 0);
        m_strTemp.clear();
    }
    // Closed after the unlink: the lock keeps the name from another save's clean-up till then.
    m_file.Close();
    m_target.Close();
    m_bUnnamed = false;
    errno = savedErrno;
}

bool COutputFile::Open(const std::string& strPath, bool bAllowDirect) {
    m_nRefusal = ERefusal::None;
    m_bDirect = false;
    m_direct.Close();
    m_atomic.Discard();
    // Replace a link's target rather than the link itself.
    m_strTarget = FollowLink(strPath);
    struct stat st {};
    const bool bExists = ::stat(m_strTarget.c_str(), &st) == 0;
    if (bExists && S_ISDIR(st.st_mode)) {
        m_nRefusal = ERefusal::Folder;
        errno = EISDIR;
        return false;
    }
    if (bExists && !S_ISREG(st.st_mode)) {
        if (!bAllowDirect) {
            // A pipe would block a save until a reader comes, a device would take the bytes
            // and keep nothing: neither holds a file.
            m_nRefusal = ERefusal::NotRegular;
            errno = EINVAL;
            return false;
        }
        m_direct.Reset(::open(m_strTarget.c_str(), O_WRONLY | O_CLOEXEC));
        m_bDirect = m_direct.IsOpen();
        if (!m_bDirect)
            m_nRefusal = ERefusal::Other;
        return m_bDirect;
    }
    // A read-only file stays read-only.
    if (bExists && ::faccessat(AT_FDCWD, m_strTarget.c_str(), W_OK, AT_EACCESS) != 0) {
        m_nRefusal = ERefusal::Other;
        return false;
    }
    if (m_atomic.Create(m_strTarget))
        return true;
    m_nRefusal = errno == EACCES || errno == EPERM || errno == EROFS ? ERefusal::FolderLocked
                                                                     : ERefusal::Other;
    return false;
}

bool COutputFile::Commit(bool bDurable) {
    if (m_bDirect) {
        m_bDirect = false;
        return m_direct.Close();
    }
    return m_atomic.Commit(bDurable);
}
