/*
 * Tests CErrorLog and the helpers that go with it. Each test gets a fresh temporary folder with TZ
 * set to UTC, writes records through WriteLogAt at a fixed time, and compares the resulting file
 * byte for byte. A record is one comma-joined line: the time, two numeric fields, source file,
 * line, function, call and message, ended by a line feed. The file is named from the day of the
 * month only, so records from different months share a file. Other tests cover the message helpers
 * and the folder rules of _MakeDir, and how a write behaves when the file cannot be opened, is
 * shared by two processes, is replaced by something planted, is locked by another holder, or is
 * cut short by a size limit.
 */
#include "app/ErrorLog.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 2010-12-24 09:05:07 and the same wall-clock time a month later, in UTC.
constexpr std::time_t kChristmasEve = 1293181507;
// Exactly 2678400 seconds, which is 31 days, after kChristmasEve, so both times fall on the same
// day of the month at the same time of day.
constexpr std::time_t kJanuary24 = 1295859907;

// Reads the whole file as raw bytes. A missing file gives an empty string, because the failed
// stream copies nothing.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected lines assume record times are rendered as UTC. tzset makes the new TZ take
        // effect before any record is written; without it the expected strings would shift with
        // the machine's zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    // Members are built in declaration order, so m_tmp exists before m_dir takes its path.
    CTempDir m_tmp;
    fs::path m_dir = m_tmp.Path();
};

} // namespace

TEST_F(ErrorLogTest, WritesOneLinePerRecordToTheFileOfTheDay) {
    CErrorLog log(m_dir.string() + "/");
    CErrorInfo info("CBrennixDlg::OnInitDialog()", "m_wndMenu.LoadMenu()", 0, 2,
                    "app/BrennixDlg.cpp", 42, ComposeErrorMessage("(#1001)"));
    // The time is passed in explicitly, so both the line and the file name are fixed. A return of
    // 0 means the record was written; the failure tests below expect -1.
    ASSERT_EQ(log.WriteLogAt(info, kChristmasEve), 0);

    EXPECT_EQ(CErrorLog::FileName(kChristmasEve), "_ERROR24.log");
    // The third constructor argument (0) is printed zero-padded to eight digits, and the fourth
    // (2) is the field after it. The message is ComposeErrorMessage's sentence with the code
    // appended.
    EXPECT_EQ(read_file(m_dir / "_ERROR24.log"),
              "2010/12/24-09:05:07,00000000,2,app/BrennixDlg.cpp,42,CBrennixDlg::OnInitDialog(),"
              "m_wndMenu.LoadMenu(),Processing cannot be continued.(#1001)\n");
}

TEST_F(ErrorLogTest, SameDayOfAnotherMonthAppendsToTheSameFile) {
    CErrorLog log(m_dir.string() + "/");
    log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 1, "first"), kChristmasEve);
    log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 2, "second"), kJanuary24);

    // Both records land in _ERROR24.log because the name carries only the day of the month. The
    // second line is appended after the first instead of starting a new file.
    const std::string text = read_file(m_dir / "_ERROR24.log");
    EXPECT_EQ(text, "2010/12/24-09:05:07,00000000,0,f.cpp,1,F(),C(),first\n"
                    "2011/01/24-09:05:07,00000000,0,f.cpp,2,F(),C(),second\n");
}

TEST_F(ErrorLogTest, KeepsLineFeedsCommasAndJapaneseOfTheMessage) {
    CErrorLog log(m_dir.string() + "/");
    // The message is written raw. Its comma and line feed are neither quoted nor escaped, so one
    // record can span two lines.
    log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 1, "一行目,\n二行目"), kChristmasEve);
    EXPECT_EQ(read_file(m_dir / "_ERROR24.log"),
              "2010/12/24-09:05:07,00000000,0,f.cpp,1,F(),C(),一行目,\n二行目\n");
}

TEST_F(ErrorLogTest, NegativeResultCodeAndEmptyMessage) {
    CErrorLog log(m_dir.string() + "/");
    // The cast turns the bit pattern into a negative value, and the log prints it as signed
    // decimal: 0x80040154 appears as -2147221164.
    const int32_t classNotRegistered = static_cast<int32_t>(0x80040154u);
    log.WriteLogAt(CErrorInfo("CBrennixDlg::CheckFlashPlayerVersion()", "OleCreate()", 0,
                              classNotRegistered, "f.cpp", 7, ""),
                   kChristmasEve);
    // An empty message still leaves the comma before the line feed.
    EXPECT_EQ(read_file(m_dir / "_ERROR24.log"),
              "2010/12/24-09:05:07,00000000,-2147221164,f.cpp,7,"
              "CBrennixDlg::CheckFlashPlayerVersion(),OleCreate(),\n");
}

TEST_F(ErrorLogTest, ComposedMessageHasNoSeparatorBeforeTheCode) {
    EXPECT_EQ(ComposeErrorMessage("(#2001)"), "Processing cannot be continued.(#2001)");
}

TEST_F(ErrorLogTest, ExceptionTextIsCutWithoutSplittingACharacter) {
    const std::string ascii(2000, 'a');
    // Every byte of this text is a whole character, so the cut lands exactly on kMaxExceptionText
    // bytes.
    EXPECT_EQ(ExceptionText(std::runtime_error(ascii)).size(), kMaxExceptionText);
    // 'x' then three-byte characters: byte 1023 falls inside one, which is dropped whole.
    const std::string japanese = "x" + [] {
        std::string s;
        for (int i = 0; i < 500; ++i)
            s += "あ";
        return s;
    }();
    // The text is 1 + 500 * 3 = 1501 bytes. Character k occupies bytes 1 + 3k to 3 + 3k, so the
    // one at bytes 1021 to 1023 is dropped whole, leaving 1 + 340 * 3 = 1021 bytes.
    const std::string cut = ExceptionText(std::runtime_error(japanese));
    EXPECT_EQ(cut.size(), 1021u);
    EXPECT_EQ(cut, japanese.substr(0, 1021));
}

TEST_F(ErrorLogTest, CurrentExceptionTextNamesWhatIsBeingHandled) {
    // CurrentExceptionText is called inside the catch block, while the exception is still being
    // handled. The lambda's return type comes from that call.
    auto text_of = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return CurrentExceptionText();
        }
    };
    // A standard exception gives its what() text, cut to the same limit as ExceptionText. A thrown
    // int gives the fixed fallback text.
    EXPECT_EQ(text_of(std::runtime_error(std::string(2000, 'a'))).size(), kMaxExceptionText);
    EXPECT_EQ(text_of(std::logic_error("bad index")), "bad index");
    EXPECT_EQ(text_of(42), "unknown exception");
}

TEST_F(ErrorLogTest, MakeDirFollowsTheFolderRules) {
    const std::string base = m_dir.string();
    struct Case {
        std::string path;
        bool result;
        std::string created; // folder that must exist afterwards ("" for none)
    } cases[] = {
        {base + "/a/b/c/", true, base + "/a/b/c"},    // parents first, file name dropped
        {base + "/x/y/log.txt", true, base + "/x/y"}, // the last component is a file name
        {base + "/a/b/c/", false, ""},                // it exists now: a failure
        {"relative/dir/", false, ""},                 // not an absolute path
        {base + "/comma,dir/", false, ""},            // a forbidden character
        {base + "/semi;colon/", false, ""},
        {base + "/back\\slash/", false, ""},
        {base + "//double/", false, ""},    // an empty component
        {base + "/blank /end/", false, ""}, // a component ending in a blank
        {"/", false, ""},                   // the root itself
    };
    // The cases run in order and share one folder. The third case repeats the first path and must
    // fail only because the first case created it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CErrorLog::_MakeDir(c.path), c.result);
        if (!c.created.empty()) {
            EXPECT_TRUE(fs::is_directory(c.created));
        }
    }
    // A refused path leaves nothing behind, not even a partly made folder.
    EXPECT_FALSE(fs::exists(base + "/comma,dir"));
}

TEST_F(ErrorLogTest, RecordStillGoesIntoAnExistingFolderTheRulesRefuse) {
    const fs::path dir = m_dir / "with,comma";
    fs::create_directory(dir);
    // The rules apply only when a folder is created. An existing folder with a comma in its name
    // still receives the record.
    CErrorLog log(dir.string() + "/");
    EXPECT_EQ(log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 1, "kept"), kChristmasEve), 0);
    EXPECT_NE(read_file(dir / "_ERROR24.log").find(",kept\n"), std::string::npos);
}

TEST_F(ErrorLogTest, UnopenableFileDropsTheRecord) {
    const fs::path blocker = m_dir / "plain-file";
    std::ofstream(blocker) << "x";
    // Opening plain-file/_ERROR24.log fails because one of its components is a regular file. The
    // record is dropped and -1 is returned.
    CErrorLog log(blocker.string() + "/"); // a "folder" that is a file
    EXPECT_EQ(log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 1, "lost"), kChristmasEve),
              -1);
}

TEST_F(ErrorLogTest, TwoProcessesAppendingAtOnceLoseNoLine) {
    // Each child writes 3000 records with 300-letter messages. Interleaved writes would show up as
    // lines of the wrong length or with mixed letters.
    constexpr int kLines = 3000;
    const std::string dir = m_dir.string() + "/";
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Each child builds its own CErrorLog after fork and leaves through _exit, so it runs none
        // of the parent's exit handlers or static destructors.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            CErrorLog log(dir);
            // Child 0 writes only A and child 1 only B, so each line can be traced back to its
            // writer.
            const std::string filler(300, static_cast<char>('A' + c));
            for (int i = 0; i < kLines; ++i)
                log.WriteLogAt(CErrorInfo("F()", "C()", 0, c, "f.cpp", i, filler), kChristmasEve);
            ::_exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
    }
    std::ifstream in(m_dir / "_ERROR24.log");
    int counts[2] = {0, 0};
    for (std::string line; std::getline(in, line);) {
        // Every line is whole: its message is 300 of one letter, matching its writer.
        const std::size_t comma = line.rfind(',');
        ASSERT_NE(comma, std::string::npos);
        const std::string message = line.substr(comma + 1);
        ASSERT_EQ(message.size(), 300u) << line.substr(0, 80);
        const int writer = message[0] - 'A';
        ASSERT_TRUE(writer == 0 || writer == 1);
        ASSERT_EQ(message, std::string(300, message[0]));
        ++counts[writer];
    }
    // Exactly kLines from each writer; a lost or merged line would change a count.
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

// Any local user can plant something at the log's name in the shared temporary folder. The
// record is dropped, the planted thing is left as it was, and nothing waits.
TEST_F(ErrorLogTest, PlantedFilesAtTheLogNameNeitherBlockNorReceiveTheRecord) {
    // Only _ERROR24.log is planted. elsewhere is the file the links point at, and its contents
    // must survive unchanged.
    const fs::path log = m_dir / "_ERROR24.log";
    const fs::path elsewhere = m_dir / "elsewhere";
    struct Case {
        const char* name;
        bool needsRoot; // only root can give a file away
        std::function<void()> plant;
    } cases[] = {
        {"FIFO without a reader", false, [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); }},
        {"hard link to another file", false, [&] { fs::create_hard_link(elsewhere, log); }},
        {"symbolic link to another file", false, [&] { fs::create_symlink(elsewhere, log); }},
        {"another user's file", true,
         [&] {
             std::ofstream(log) << "theirs\n";
             // Giving the file to another uid and gid needs root, hence needsRoot. 65534 serves
             // only as an id that differs from the test's own.
             ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        // Without root this case is skipped rather than failed.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(c.name);
        // Each case starts with nothing at the log name and a freshly written elsewhere, so one
        // case's plant cannot carry into the next.
        fs::remove(log);
        std::ofstream(elsewhere, std::ios::trunc) << "theirs\n";
        c.plant();
        // The write runs through RunBounded, which hands its return code back as text. The FIFO
        // without a reader is the case where a plain open for writing would block.
        const std::string said = testsupport::RunBounded([&] {
            CErrorLog writer(m_dir.string() + "/");
            return std::to_string(writer.WriteLogAt(
                CErrorInfo("F()", "C()", 0, 0, "f.cpp", 1, "dropped"), kChristmasEve));
        });
        EXPECT_EQ(said, "-1");
        EXPECT_EQ(read_file(elsewhere), "theirs\n");
        // symlink_status does not follow links, so this check runs only for the hard link and the
        // other user's file. Reading the FIFO would block, and the symbolic link's target was
        // already checked through elsewhere.
        if (fs::is_regular_file(fs::symlink_status(log))) {
            EXPECT_EQ(read_file(log), "theirs\n");
        }
    }
}

// Whoever holds the log's lock (a stopped copy of the program, a tool) costs a record, never
// the window's time: the write gives up within its bound, and writes again once it is free.
TEST_F(ErrorLogTest, AHeldLockDropsTheRecordInsteadOfWaiting) {
    const fs::path path = m_dir / "_ERROR24.log";
    std::ofstream(path) << "";
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // A flock lock belongs to the open file description, so this read-only descriptor can hold the
    // exclusive lock.
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto write_one = [&](const char* message) {
        return testsupport::RunBounded([&] {
            CErrorLog log(m_dir.string() + "/");
            return std::to_string(
                log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 1, message), kChristmasEve));
        });
    };
    // While the lock is held, the record is dropped with -1 and the file stays empty.
    EXPECT_EQ(write_one("dropped"), "-1");
    EXPECT_EQ(read_file(path), "");
    ::close(holder);
    // Closing the holder released the lock, so this write goes through.
    EXPECT_EQ(write_one("kept"), "0");
    EXPECT_NE(read_file(path).find(",kept\n"), std::string::npos);
}

// A record cut short (here by a file size limit, as a full disk would) ends with a line feed at
// the latest when the next record comes, so that one starts on its own line.
TEST_F(ErrorLogTest, ARecordCutShortIsEndedBeforeTheNextOne) {
    CErrorLog log(m_dir.string() + "/");
    ASSERT_EQ(log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 1, "first"), kChristmasEve),
              0);
    // The size after the first record sets the limit: the child may grow the file by only 30 more
    // bytes.
    const auto size = fs::file_size(m_dir / "_ERROR24.log");
    // The limit is set in a forked child so the parent keeps its own RLIMIT_FSIZE; the child
    // writes through its copy of log.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored, so going past the limit makes the write fail instead of killing the
        // child. Only the soft limit rlim_cur is lowered.
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = size + 30;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // A record written only in part must be reported as -1; the child turns that into exit
        // status 0.
        const int rc = log.WriteLogAt(
            CErrorInfo("F()", "C()", 0, 0, "f.cpp", 2, std::string(200, 'x')), kChristmasEve);
        ::_exit(rc == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut record was not reported as failed";
    // This write first supplies the line feed the cut record lacked, then writes its own record.
    ASSERT_EQ(log.WriteLogAt(CErrorInfo("F()", "C()", 0, 0, "f.cpp", 3, "third"), kChristmasEve),
              0);
    // The middle line is the second record's first 30 bytes: 19 for the time, a comma, 8 zeros, a
    // comma and the digit 0. The line feed after it comes from the third write.
    EXPECT_EQ(read_file(m_dir / "_ERROR24.log"),
              "2010/12/24-09:05:07,00000000,0,f.cpp,1,F(),C(),first\n"
              "2010/12/24-09:05:07,00000000,0\n" // 30 bytes of the second record
              "2010/12/24-09:05:07,00000000,0,f.cpp,3,F(),C(),third\n");
}
