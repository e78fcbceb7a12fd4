#include "app/FileUtil.h"

#include "app/ErrorLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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

std::string base_name(const std::string& strPath) {
    const std::size_t slash = strPath.rfind('/');
    // Leave room for the prefix and suffix within the usual 255-byte name limit.
    return TruncateText(slash == std::string::npos ? strPath : strPath.substr(slash + 1), 200);
}

std::string folder_or_dot(const std::string& strPath) {
    std::string dir = FolderOf(strPath);
    return dir.empty() ? std::string(".") : dir;
}

// ".<name>." and ".tmp" around the random tag.
std::string temp_prefix(const std::string& strTarget) {
    return "." + base_name(strTarget) + ".";
}

bool is_temp_name_of(const std::string& name, const std::string& prefix) {
    constexpr std::size_t kSuffix = 4; // ".tmp"
    if (name.size() != prefix.size() + kTagDigits + kSuffix ||
        name.compare(0, prefix.size(), prefix))
        return false;
    if (name.compare(name.size() - kSuffix, kSuffix, ".tmp") != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + kTagDigits; ++i)
        if (!std::strchr("0123456789abcdef", name[i]) || name[i] == '\0')
            return false;
    return true;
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

void CAtomicFile::RemoveStale(const std::string& strTarget) {
    const int savedErrno = errno;
    const std::string dir = folder_or_dot(strTarget);
    const std::string prefix = temp_prefix(strTarget);
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (!is_temp_name_of(name, prefix))
                continue;
            const std::string path = (dir.back() == '/' ? dir : dir + "/") + name;
            CFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            struct stat st {
            }, again{};
            if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::geteuid())
                continue;
            // A save in progress holds its file locked until it ends, even when killed.
            if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            if (::lstat(path.c_str(), &again) == 0 && again.st_ino == st.st_ino &&
                again.st_dev == st.st_dev)
                ::unlink(path.c_str());
        }
        ::closedir(d);
    }
    errno = savedErrno;
}

bool CAtomicFile::Create(const std::string& strTarget, int nKeepMode) {
    Discard();
    m_strTarget = strTarget;
    RemoveStale(strTarget);
    m_bUnnamed = false;
    if (unnamed_files_can_be_linked()) {
        m_file.Reset(
            ::open(folder_or_dot(strTarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (m_file.IsOpen())
            m_bUnnamed = true;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false; // a real failure (no folder, no rights), not a missing feature
    }
    if (!m_bUnnamed) {
        const std::string start = FolderOf(strTarget) + temp_prefix(strTarget);
        for (int attempt = 0; attempt < 32 && !m_file.IsOpen(); ++attempt) {
            const std::string path = start + random_tag() + ".tmp";
            m_file.Reset(
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
            if (m_file.IsOpen())
                m_strTempPath = path;
            else if (errno != EEXIST)
                return false;
        }
        if (!m_file.IsOpen())
            return false;
    }
    // Marks the file as in use for RemoveStale of a save running beside this one.
    (void)::flock(m_file.Get(), LOCK_EX | LOCK_NB);
    if (nKeepMode >= 0)
        (void)::fchmod(m_file.Get(), static_cast<mode_t>(nKeepMode) & 07777);
    return true;
}

bool CAtomicFile::Commit(bool bDurable) {
    if (!m_file.IsOpen()) {
        errno = EBADF;
        return false;
    }
    if (bDurable && ::fsync(m_file.Get()) != 0)
        return false;
    if (m_bUnnamed) {
        // A name for the moment of the rename; rename can replace a file, linkat cannot.
        const std::string proc = "/proc/self/fd/" + std::to_string(m_file.Get());
        const std::string start = FolderOf(m_strTarget) + temp_prefix(m_strTarget);
        for (int attempt = 0; attempt < 32 && m_strTempPath.empty(); ++attempt) {
            const std::string path = start + random_tag() + ".tmp";
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_strTempPath = path;
            else if (errno != EEXIST)
                return false;
        }
        if (m_strTempPath.empty())
            return false;
    }
    if (!m_file.Close())
        return false;
    if (::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0)
        return false;
    m_strTempPath.clear(); // it is the target now
    return !bDurable || SyncFolderOf(m_strTarget);
}

void CAtomicFile::Discard() {
    const int savedErrno = errno;
    m_file.Close();
    if (!m_strTempPath.empty()) {
        ::unlink(m_strTempPath.c_str());
        m_strTempPath.clear();
    }
    errno = savedErrno;
}
