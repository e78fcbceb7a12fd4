#pragma once

#include <cstddef>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// Plain file handling for every part of the program that touches files: transfers that go on
// after a signal, descriptor ownership, opening without blocking, and replacing a file as a whole.

// Reads up to n bytes; fewer only at the end of the file (errno then 0) or on an error.
std::size_t ReadFull(int fd, void* p, std::size_t n);
// Writes all n bytes at the current position, or from offset `at` when that is >= 0;
// false with errno set. *pnDone (if given) receives how many bytes did go out.
bool WriteFull(int fd, const void* p, std::size_t n, off_t at = -1, std::size_t* pnDone = nullptr);

// Owns one file descriptor and closes it.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    void Reset(int fd) {
        Close();
        m_fd = fd;
    }
    // Gives up ownership without closing.
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now; false (errno set) when the close itself reports a failure.
    bool Close();

private:
    int m_fd;
};

// Takes an exclusive flock on fd, trying again now and then until nBoundMs have passed: for
// locks others hold briefly, without waiting on one that is never let go. False with errno
// (EWOULDBLOCK when the bound passed).
bool LockWithin(int fd, int nBoundMs);

// Opens a file for reading only when it is a regular file. Never waits: a FIFO or a device is
// refused (EINVAL) without blocking on it. *pSt (if given) receives the file's status.
int OpenRegularFile(const std::string& strPath, struct stat* pSt = nullptr);

// The folder part of a path with its trailing slash, "" for a bare file name.
std::string FolderOf(const std::string& strPath);
// The part of a path after its last slash (the whole path when it has none). Paths are bytes
// here: a name that is not UTF-8 keeps its bytes.
std::string FileNameOf(const std::string& strPath);
// The path itself, or the file a symbolic link finally points to.
std::string FollowLink(const std::string& strPath);
// False with errno (EACCES, EROFS ...) when no file can be created in the folder of strPath.
bool CanCreateBeside(const std::string& strPath);
// Makes a rename in the folder of strPath durable. A folder that cannot be opened or a file
// system that cannot sync folders counts as done.
bool SyncFolderOf(const std::string& strPath);

// A name as the user should see it in a message: bytes that are not UTF-8 are written as
// "\xNN" (a name is never shown empty), and a name longer than nMaxChars characters keeps its
// beginning and its end around "…", so that a message box stays within the screen.
std::string EscapeInvalidUtf8(const std::string& strText);
std::string PathForDisplay(const std::string& strPath, std::size_t nMaxChars = 120);

// The identity and state of a file as a save or an open left it: the same file, unchanged,
// has the same device, inode, size and modification time.
struct CFileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime {};

    static CFileStamp Of(const struct stat& st);
    bool IsSet() const { return size >= 0; }
    bool operator==(const CFileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// New contents for a file, prepared beside it and put in its place only once complete: an
// interrupted or failed write never costs the previous file. Where the file system offers it the
// contents go to an unnamed file (O_TMPFILE) that gets a name only for the moment of the rename;
// otherwise a hidden ".brx<random>.tmp" is used, and such files left by an earlier, killed save in
// the same folder are removed when the next save there starts. All names are taken relative to
// the folder, and the temporary ones are short, so whatever path can be opened can be saved.
//
// A file that is replaced keeps its owner, group and permission bits. Where the owner cannot be
// given back (another user's file saved by a member of its group) or the file has more than one
// name, replacing it would change who may read it or split its names: Commit then writes into the
// file itself, after a copy of its previous contents (".brx<random>.old", mode 0600) is on disk
// beside it; the copy is removed once the new contents are complete, and written back if they
// cannot be.
class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile() { Discard(); }
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Prepares new contents for strTarget (a link is not followed here: pass what it points to).
    // False with errno set.
    bool Create(const std::string& strTarget);
    int Fd() const { return m_file.Get(); }
    // Puts the contents in place of the target (after fsync when bDurable); false with errno.
    // The file stays locked against another save's clean-up until it has its final name.
    bool Commit(bool bDurable = true);
    // Drops the new contents.
    void Discard();
    // True when Commit writes into the existing file instead of replacing it.
    bool WritesInPlace() const { return m_bInPlace; }
    // The file as the last successful Commit left it.
    const CFileStamp& Written() const { return m_written; }

private:
    bool _CommitInPlace(bool bDurable);
    void _RemoveStale();

    CFd m_dir;               // the target's folder
    std::string m_strName;   // the target's name in it
    std::string m_strTemp;   // the temporary file's name while it has one
    CFd m_file;              // the new contents
    CFd m_target;            // the target itself, when written in place
    bool m_bUnnamed = false; // m_file has no name yet
    bool m_bInPlace = false;
    CFileStamp m_written;
};

// Where new contents for a path go, decided once for every writer: a regular file (or a name
// not yet taken) is replaced as a whole through CAtomicFile; a pipe, a terminal or a device
// (only when bAllowDirect) gets the bytes directly, in order, as they are written. A link is
// followed to the file it points to.
class COutputFile {
public:
    enum class ERefusal {
        None,
        Folder,       // the path names a folder
        NotRegular,   // a pipe or device, and direct output was not allowed
        FolderLocked, // the file's folder takes no new file (errno EACCES, EPERM or EROFS)
        Other,        // anything else; errno tells
    };

    // False with errno set and Refusal() saying why.
    bool Open(const std::string& strPath, bool bAllowDirect);
    int Fd() const { return m_bDirect ? m_direct.Get() : m_atomic.Fd(); }
    bool IsDirect() const { return m_bDirect; }
    // The file actually written (the end of a link).
    const std::string& Target() const { return m_strTarget; }
    ERefusal Refusal() const { return m_nRefusal; }
    // Finishes the output: the replacement takes the target's place, a direct output is
    // closed. bDurable: a replacement is synced first. False with errno set.
    bool Commit(bool bDurable = true);
    const CFileStamp& Written() const { return m_atomic.Written(); }

private:
    std::string m_strTarget;
    CAtomicFile m_atomic;
    CFd m_direct;
    bool m_bDirect = false;
    ERefusal m_nRefusal = ERefusal::None;
};
