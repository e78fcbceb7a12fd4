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

// Opens a file for reading only when it is a regular file. Never waits: a FIFO or a device is
// refused (EINVAL) without blocking on it. *pSt (if given) receives the file's status.
int OpenRegularFile(const std::string& strPath, struct stat* pSt = nullptr);

// The folder part of a path with its trailing slash, "" for a bare file name.
std::string FolderOf(const std::string& strPath);
// The path itself, or the file a symbolic link finally points to.
std::string FollowLink(const std::string& strPath);
// False with errno (EACCES, EROFS ...) when no file can be created in the folder of strPath.
bool CanCreateBeside(const std::string& strPath);
// Makes a rename in the folder of strPath durable. A folder that cannot be opened or a file
// system that cannot sync folders counts as done.
bool SyncFolderOf(const std::string& strPath);

// New contents for a file, prepared beside it and put in its place only once complete: an
// interrupted or failed write never costs the previous file and leaves nothing behind. Where the
// file system offers it the contents go to an unnamed file (O_TMPFILE) that gets a name only for
// the moment of the rename; otherwise a hidden ".<name>.<random>.tmp" is used, and such files left
// by an earlier, killed save of the same target are removed when the next one starts.
class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile() { Discard(); }
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Prepares new contents for strTarget: a new file's usual mode, or nKeepMode's permission
    // bits when that is >= 0 (those of the file being replaced). False with errno set.
    bool Create(const std::string& strTarget, int nKeepMode = -1);
    int Fd() const { return m_file.Get(); }
    // Puts the contents in place of the target (after fsync when bDurable); false with errno.
    bool Commit(bool bDurable = true);
    // Drops the new contents.
    void Discard();

    // Removes the hidden files of earlier saves of strTarget that no running save holds.
    static void RemoveStale(const std::string& strTarget);

private:
    std::string m_strTarget;
    std::string m_strTempPath; // set while a named file exists
    CFd m_file;
    bool m_bUnnamed = false;
};
