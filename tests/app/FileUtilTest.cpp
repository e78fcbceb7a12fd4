#include "app/FileUtil.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileUtilTest : public ::testing::Test {
protected:
    // Some cases take away the folder's permissions.
    void TearDown() override { ::chmod(m_dir.c_str(), 0700); }
    CTempDir m_tmp;
    fs::path m_dir = m_tmp.Path();
};

// Replaces path's contents through CAtomicFile; true when every step succeeded.
bool save(const std::string& path, const std::string& text, bool* pbInPlace = nullptr) {
    CAtomicFile file;
    if (!file.Create(path) || !WriteFull(file.Fd(), text.data(), text.size()))
        return false;
    if (pbInPlace)
        *pbInPlace = file.WritesInPlace();
    return file.Commit();
}

// Runs fn in a child process as uid with primary group gid and the supplementary groups;
// the child's exit status (fn's result: 0 for success), or -1 when it did not end normally.
template <class F> int run_as(uid_t uid, gid_t gid, std::vector<gid_t> groups, F fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
            ::setuid(uid) != 0)
            ::_exit(100);
        ::_exit(fn());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

void on_signal(int) {}

// Keeps interrupting one thread with a signal whose handler does not restart system calls.
// SIGUSR1 interrupts blocking calls for the life of this object (no SA_RESTART: blocked
// reads and writes end with EINTR). One for the whole test, so that no thread is ever sent
// the signal while its default action (ending the process) is in force.
class CSignalHandlerScope {
public:
    CSignalHandlerScope() {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        ::sigaction(SIGUSR1, &sa, &m_old);
    }
    ~CSignalHandlerScope() { ::sigaction(SIGUSR1, &m_old, nullptr); }

private:
    struct sigaction m_old {};
};

// Sends SIGUSR1 to a thread, over and over, while it exists.
class CInterrupter {
public:
    explicit CInterrupter(pthread_t victim) : m_victim(victim) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                ::pthread_kill(m_victim, SIGUSR1);
                ++m_sent;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~CInterrupter() {
        m_stop = true;
        m_thread.join();
    }
    int Sent() const { return m_sent; }

private:
    pthread_t m_victim;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

} // namespace

TEST_F(FileUtilTest, TransfersThroughAPipeGoOnWhenSignalsInterruptThem) {
    // 4 MiB through a pipe whose other end is slow: both sides block often and get signals.
    CSignalHandlerScope handler;
    constexpr std::size_t kSize = std::size_t{4} << 20;
    std::vector<uint8_t> sent(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        sent[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    CFd readEnd(fds[0]), writeEnd(fds[1]);

    std::vector<uint8_t> got(kSize);
    std::size_t gotCount = 0;
    int readErrno = -1;
    std::thread reader([&] {
        CInterrupter signals(::pthread_self());
        gotCount = ReadFull(readEnd.Get(), got.data(), kSize + 1); // one more than will come
        readErrno = errno;
    });
    bool written = false;
    {
        CInterrupter signals(::pthread_self());
        std::size_t done = 0;
        // Small pieces with pauses keep the reader waiting on an empty pipe now and then.
        for (std::size_t off = 0; off < kSize; off += 256 << 10) {
            written = WriteFull(writeEnd.Get(), sent.data() + off, 256 << 10, -1, &done);
            if (!written)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GT(signals.Sent(), 10);
    }
    writeEnd.Close();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(gotCount, kSize);
    EXPECT_EQ(readErrno, 0) << "the end of the data is not an error";
    EXPECT_TRUE(got == sent);
}

TEST_F(FileUtilTest, WriteFullAtAnOffsetAndReportsAFailure) {
    const fs::path file = m_dir / "f";
    CFd fd(::open(file.c_str(), O_RDWR | O_CREAT, 0600));
    ASSERT_TRUE(fd.IsOpen());
    ASSERT_TRUE(WriteFull(fd.Get(), "abcdef", 6));
    ASSERT_TRUE(WriteFull(fd.Get(), "XY", 2, 2));
    EXPECT_EQ(read_text(file), "abXYef");

    CFd readOnly(::open(file.c_str(), O_RDONLY));
    std::size_t done = 99;
    EXPECT_FALSE(WriteFull(readOnly.Get(), "z", 1, -1, &done));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(done, 0u);
}

TEST_F(FileUtilTest, OpenRegularFileRefusesFifosAndFoldersWithoutWaiting) {
    const fs::path fifo = m_dir / "fifo", plain = m_dir / "plain";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(plain) << "text";
    struct stat st {};
    CFd ok(OpenRegularFile(plain.string(), &st));
    EXPECT_TRUE(ok.IsOpen());
    EXPECT_EQ(st.st_size, 4);
    for (const fs::path& p : {fifo, m_dir, m_dir / "missing"}) {
        SCOPED_TRACE(p.string());
        CFd refused(OpenRegularFile(p.string()));
        EXPECT_FALSE(refused.IsOpen());
    }
}

TEST_F(FileUtilTest, PathHelpers) {
    const struct {
        const char *path, *folder, *name;
    } cases[] = {
        {"/a/b/c.nsr", "/a/b/", "c.nsr"},
        {"c.nsr", "", "c.nsr"},
        {"/c.nsr", "/", "c.nsr"},
        {"/a/b/", "/a/b/", ""},
        {"/a/\xff\xfe.nsr", "/a/", "\xff\xfe.nsr"}, // not UTF-8: the bytes stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
    const fs::path real = m_dir / "real", link = m_dir / "link";
    std::ofstream(real) << "x";
    fs::create_symlink("real", link);
    EXPECT_EQ(FollowLink(link.string()), fs::canonical(real).string());
    EXPECT_EQ(FollowLink(real.string()), real.string());
    EXPECT_TRUE(CanCreateBeside((m_dir / "new").string()));
    EXPECT_FALSE(CanCreateBeside((m_dir / "missing" / "new").string()));
    EXPECT_TRUE(SyncFolderOf(real.string()));
}

TEST_F(FileUtilTest, AtomicFileReplacesOnlyOnCommit) {
    const fs::path target = m_dir / "doc.nsr";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Create(target.string()));
        ASSERT_TRUE(WriteFull(file.Fd(), "dropped", 7));
        // Not committed: the target keeps its contents and nothing else appears.
    }
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(names_in(m_dir), std::vector<std::string>{"doc.nsr"});

    CAtomicFile file;
    ASSERT_TRUE(file.Create(target.string()));
    ASSERT_TRUE(WriteFull(file.Fd(), "new", 3));
    EXPECT_EQ(read_text(target), "old");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(names_in(m_dir), std::vector<std::string>{"doc.nsr"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileUtilTest, StaleFilesGoButHeldAndForeignOnesStay) {
    const fs::path target = m_dir / "doc.nsr";
    const std::string stale = ".brx0123456789abcdef.tmp";
    const std::string held = ".brxfedcba9876543210.tmp";
    const std::string copy = ".brx0123456789abcdef.old"; // the copy a killed in-place save kept
    const std::string odd = ".brxnotahexnumber123.tmp";  // not one of ours
    for (const std::string& n : {stale, held, copy, odd})
        std::ofstream(m_dir / n) << "partial";
    // A save still running in another process holds its file locked.
    CFd holder(::open((m_dir / held).c_str(), O_RDONLY));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);

    CAtomicFile file;
    ASSERT_TRUE(file.Create(target.string()));
    ASSERT_TRUE(WriteFull(file.Fd(), "x", 1));
    ASSERT_TRUE(file.Commit());
    std::vector<std::string> expected{held, copy, odd, "doc.nsr"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(m_dir), expected);
}

TEST_F(FileUtilTest, AtomicFileFailsInAFolderItCannotWrite) {
    // Root may write anywhere; a file standing in for the folder stops everyone.
    std::ofstream(m_dir / "plain") << "x";
    CAtomicFile file;
    EXPECT_FALSE(file.Create((m_dir / "plain" / "doc.nsr").string()));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(CanCreateBeside((m_dir / "plain" / "doc.nsr").string()));
}

// Who may read a file is what its owner made it, whoever saves it. The tests run as root, so
// the other users are played by children that take their ids.
TEST_F(FileUtilTest, SavingKeepsOwnerGroupModeAndLinks) {
    ASSERT_EQ(::geteuid(), 0u) << "these cases need root to hand files to other users";
    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
    constexpr uid_t kOwner = 1000, kColleague = 1001;
    constexpr gid_t kShared = 2000, kColleagueGroup = 1001;
    const fs::path doc = m_dir / "doc.nsr";
    enum class Saver { Root, Colleague };
    struct Case {
        const char* name;
        mode_t mode;
        bool secondName; // the file also has a hard link
        Saver saver;
        bool inPlace; // written into the file itself
    } cases[] = {
        {"root saves a user's file (sudo)", 0640, false, Saver::Root, false},
        {"root saves a set-group-id file", 02750, false, Saver::Root, false},
        {"a group member saves a colleague's file", 0660, false, Saver::Colleague, true},
        {"a file with two names, saved by root", 0644, true, Saver::Root, true},
        {"a file with two names, saved by a group member", 0664, true, Saver::Colleague, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir);
        fs::create_directory(m_dir);
        ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
        std::ofstream(doc) << "the colleague's previous text";
        ASSERT_EQ(::chown(doc.c_str(), kOwner, kShared), 0);
        ASSERT_EQ(::chmod(doc.c_str(), c.mode), 0);
        const fs::path other = m_dir / "other-name.nsr";
        if (c.secondName)
            fs::create_hard_link(doc, other);
        const struct stat before = stat_of(doc);

        auto body = [&] {
            bool inPlace = false;
            if (!save(doc.string(), "new text", &inPlace))
                return 1;
            return inPlace == c.inPlace ? 0 : 2;
        };
        const int rc =
            c.saver == Saver::Root ? body() : run_as(kColleague, kColleagueGroup, {kShared}, body);
        EXPECT_EQ(rc, 0) << "1: the save failed, 2: it went the other way";

        const struct stat after = stat_of(doc);
        EXPECT_EQ(read_text(doc), "new text");
        EXPECT_EQ(after.st_uid, kOwner);
        EXPECT_EQ(after.st_gid, kShared);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
        if (c.secondName) {
            EXPECT_EQ(read_text(other), "new text");
            EXPECT_EQ(after.st_nlink, 2u);
        }
        std::vector<std::string> expected{"doc.nsr"};
        if (c.secondName)
            expected.push_back("other-name.nsr");
        EXPECT_EQ(names_in(m_dir), expected) << "no temporary file or copy stays";
    }
}

// A user who may write a file but not its folder keeps the file as it was: the save is refused
// before anything is written, rather than changing who owns it.
TEST_F(FileUtilTest, AFileInAFolderThatTakesNoNewFileIsLeftAlone) {
    const fs::path doc = m_dir / "doc.nsr";
    std::ofstream(doc) << "previous";
    ASSERT_EQ(::chown(doc.c_str(), 1000, 2000), 0);
    ASSERT_EQ(::chmod(doc.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    const int rc = run_as(1001, 1001, {}, [&] {
        CAtomicFile file;
        return !file.Create(doc.string()) && errno == EACCES ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_text(doc), "previous");
    EXPECT_EQ(names_in(m_dir), std::vector<std::string>{"doc.nsr"});
}

// Saves of one file from many processes at once: none fails (no save's clean-up takes another's
// file away, saves into the file itself take turns), and the file is always one whole save.
TEST_F(FileUtilTest, ConcurrentSavesOfOneFileAllSucceed) {
    constexpr int kProcesses = 8, kSaves = 100;
    const fs::path doc = m_dir / "doc.nsr";
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "written in place (two names)" : "replaced");
        fs::remove_all(m_dir);
        fs::create_directory(m_dir);
        ASSERT_TRUE(save(doc.string(), "start"));
        if (secondName)
            fs::create_hard_link(doc, m_dir / "second-name.nsr");
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int failures = 0;
                // Different lengths: a mix of two saves shows in the length or the letters.
                const std::string text(std::size_t{100000} + 1000 * p, static_cast<char>('a' + p));
                for (int i = 0; i < kSaves; ++i)
                    failures += !save(doc.string(), text);
                ::_exit(failures > 100 ? 100 : failures);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves in one process";
        }
        const std::string text = read_text(doc);
        ASSERT_GE(text.size(), 100000u);
        EXPECT_EQ(text, std::string(std::size_t{100000} + 1000 * (text[0] - 'a'), text[0]));
        std::vector<std::string> expected{"doc.nsr"};
        if (secondName)
            expected.push_back("second-name.nsr");
        EXPECT_EQ(names_in(m_dir), expected);
    }
}

// Whatever path can be opened can be saved: the temporary names are short and taken relative
// to the folder.
TEST_F(FileUtilTest, LongPathsAndNamesThatOpenCanBeSaved) {
    const std::string longName(255, 'n');
    // Folders of 200 bytes each until the path is a few bytes short of PATH_MAX.
    fs::path deep = m_dir;
    while (deep.string().size() + 201 + 1 + 40 < PATH_MAX) {
        deep /= std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    const std::string tail(PATH_MAX - 1 - deep.string().size() - 1, 'f');
    struct Case {
        const char* name;
        fs::path path;
    } cases[] = {
        {"a name of 255 bytes", m_dir / longName},
        {"a path of PATH_MAX - 1 bytes", deep / tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(c.path) << "old";
        CFd readable(OpenRegularFile(c.path.string()));
        ASSERT_TRUE(readable.IsOpen()) << "the path must open for the case to mean anything";
        EXPECT_TRUE(save(c.path.string(), "new")) << std::strerror(errno);
        EXPECT_EQ(read_text(c.path), "new");
    }
    EXPECT_EQ(cases[1].path.string().size(), std::size_t{PATH_MAX - 1});
}

TEST_F(FileUtilTest, NamesForMessagesAreReadableAndShort) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"/home/u/選択.nsr", 120, "/home/u/選択.nsr"},
        {"", 120, ""},
        // Latin-1 and stray bytes, a cut sequence, an overlong form, a surrogate.
        {"/tmp/caf\xE9.nsr", 120, "/tmp/caf\\xE9.nsr"},
        {"a\xFF\xFE"
         "b",
         120, "a\\xFF\\xFEb"},
        {"\xE6\x97", 120, "\\xE6\\x97"},
        {"\xC0\xAF", 120, "\\xC0\\xAF"},
        {"\xED\xA0\x80", 120, "\\xED\\xA0\\x80"},
        {"\xF0\x9F\x98\x80", 120, "\xF0\x9F\x98\x80"},
        // Shortened in the middle: characters, not bytes, are counted; the end is kept longer.
        {"0123456789abcdefghij", 11, "0123…efghij"},
        {"日本語日本語日本語日本語", 6, "日本…日本語"},
        {"0123456789", 10, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PathForDisplay(c.in, c.max), c.out);
    }
    EXPECT_EQ(EscapeInvalidUtf8("plain"), "plain");
    // A 10,000-byte argument becomes a name a message box can hold.
    const std::string shown = PathForDisplay(std::string(10000, 'x') + "/end.nsr");
    EXPECT_LE(shown.size(), 130u);
    EXPECT_TRUE(shown.ends_with("/end.nsr"));
}
