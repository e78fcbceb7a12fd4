#include "app/FileUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "fileutil-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        ::chmod(m_dir.c_str(), 0700);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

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
    EXPECT_EQ(FolderOf("/a/b/c.nsr"), "/a/b/");
    EXPECT_EQ(FolderOf("c.nsr"), "");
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
        ASSERT_TRUE(file.Create(target.string(), 0640));
        ASSERT_TRUE(WriteFull(file.Fd(), "dropped", 7));
        // Not committed: the target keeps its contents and nothing else appears.
    }
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(names_in(m_dir), std::vector<std::string>{"doc.nsr"});

    CAtomicFile file;
    ASSERT_TRUE(file.Create(target.string(), 0640));
    ASSERT_TRUE(WriteFull(file.Fd(), "new", 3));
    EXPECT_EQ(read_text(target), "old");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(names_in(m_dir), std::vector<std::string>{"doc.nsr"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileUtilTest, StaleFilesOfTheSameTargetGoButHeldAndForeignOnesStay) {
    const fs::path target = m_dir / "doc.nsr";
    const std::string stale = ".doc.nsr.0123456789abcdef.tmp";
    const std::string held = ".doc.nsr.fedcba9876543210.tmp";
    const std::string other = ".other.nsr.0123456789abcdef.tmp"; // another target's
    const std::string odd = ".doc.nsr.notahexnumber123.tmp";     // not one of ours
    for (const std::string& n : {stale, held, other, odd})
        std::ofstream(m_dir / n) << "partial";
    // A save still running in another process holds its file locked.
    CFd holder(::open((m_dir / held).c_str(), O_RDONLY));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);

    CAtomicFile file;
    ASSERT_TRUE(file.Create(target.string()));
    ASSERT_TRUE(WriteFull(file.Fd(), "x", 1));
    ASSERT_TRUE(file.Commit());
    std::vector<std::string> expected{held, other, odd, "doc.nsr"};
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
