// The real nsrtool binary: round trips, exit codes and its one-line complaints.

#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/CryptUtil.h"
#include "tests/data/DataTestSupport.h"

// POSIX has no header that declares environ, so it is declared here. Each spawned nsrtool inherits
// the test's environment through it.
extern char** environ;

using namespace datatest;

namespace {

// The outcome of one nsrtool run. exit stays -1 only when the process could not be started.
struct RunResult {
    int exit = -1;
    std::string out, err;
};

// Fixture that runs the built binary at NSRTOOL_PATH inside the per-test folder m_dir.
class NsrtoolTest : public CDataTest {
protected:
    // Runs nsrtool with args and waits for it to end. Its standard input comes from stdinFile, and
    // its standard output and error go to two files in m_dir. Both files are read back and then
    // deleted, so checks of the folder's contents never see them. The parameter is taken by value
    // because its strings supply the mutable char pointers that argv needs.
    RunResult Run(std::vector<std::string> args, const fs::path& stdinFile = "/dev/null") {
        const fs::path outFile = m_dir / ".stdout", errFile = m_dir / ".stderr";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The file actions run in the child before nsrtool starts, so descriptors 0, 1 and 2 are
        // replaced there and the test's own streams stay untouched.
        posix_spawn_file_actions_addopen(&fa, 0, stdinFile.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // argv[0] is the binary's own path, followed by the caller's arguments.
        args.insert(args.begin(), NSRTOOL_PATH);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // posix_spawn requires argv to end with a null pointer.
        argv.push_back(nullptr);
        pid_t pid = -1;
        RunResult r;
        int rc = posix_spawn(&pid, NSRTOOL_PATH, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        EXPECT_EQ(rc, 0) << "cannot start " << NSRTOOL_PATH;
        // When the spawn fails, the result keeps exit -1 and empty output, and the EXPECT above
        // has already recorded the failure.
        if (rc != 0)
            return r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A run killed by a signal is reported the way shells report it. For example, SIGKILL (9)
        // gives 128 + 9 = 137, which no expected exit code in these tests matches.
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        Bytes out = ReadBytes(outFile), err = ReadBytes(errFile);
        r.out.assign(out.begin(), out.end());
        r.err.assign(err.begin(), err.end());
        fs::remove(outFile);
        fs::remove(errFile);
        return r;
    }

    // Counts newline characters. A complaint of one line that ends with '\n' counts as 1, and text
    // without a final newline counts as 0.
    static int Lines(const std::string& s) {
        return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }
};

} // namespace

// The text is built by concatenation so that the '\0' survives, since a single literal would end
// at it.
TEST_F(NsrtoolTest, EncodeDecodeRoundTrip) {
    // Line feed, UTF-8, a NUL byte and a byte that is no text at all.
    const std::string text =
        std::string("<root>XML_PARA_VER=2\n\xE6\x97\xA5") + '\0' + "binary\xFF</root>";
    const fs::path plain = m_dir / "plain.txt", data = m_dir / "sel.nsr", back = m_dir / "back.txt";
    WriteBytes(plain, FromText(text));

    RunResult enc = Run({"encode", plain.string(), data.string()});
    EXPECT_EQ(enc.exit, 0) << enc.err;
    EXPECT_EQ(enc.err, "");
    // The file holds 24 bytes ahead of the ciphertext, which is as long as the text. The 24 bytes
    // are a 4-byte digest length, a 16-byte digest and a 4-byte ciphertext length, the same layout
    // ShownFaultTest asserts for a 3-byte text.
    EXPECT_EQ(fs::file_size(data), 24 + text.size());

    RunResult dec = Run({"decode", data.string(), back.string()});
    EXPECT_EQ(dec.exit, 0) << dec.err;
    EXPECT_EQ(ReadBytes(back), FromText(text));

    // With no OUT argument, decode writes the text to standard output.
    RunResult toStdout = Run({"decode", data.string()});
    EXPECT_EQ(toStdout.exit, 0);
    EXPECT_EQ(toStdout.out, text);

    RunResult ver = Run({"verify", data.string()});
    EXPECT_EQ(ver.exit, 0);
    EXPECT_NE(ver.out.find("intact"), std::string::npos) << ver.out;

    // Standard input as the source gives the same file.
    const fs::path data2 = m_dir / "sel2.nsr";
    // "-" makes encode read standard input, here fed from plain. The byte comparison below
    // requires that the same text always encodes to the same file.
    RunResult fromStdin = Run({"encode", "-", data2.string()}, plain);
    EXPECT_EQ(fromStdin.exit, 0) << fromStdin.err;
    EXPECT_EQ(ReadBytes(data2), ReadBytes(data));
    ExpectNoRecord();
}

TEST_F(NsrtoolTest, FailuresExitWithTheReaderResultAndSayWhy) {
    const fs::path good = m_dir / "good.nsr", plain = m_dir / "plain.txt";
    WriteBytes(plain, FromText("XML_PARA_VER"));
    ASSERT_EQ(Run({"encode", plain.string(), good.string()}).exit, 0);
    const Bytes intact = ReadBytes(good);

    Bytes flipped = intact;
    // Flipping the low bit of the last ciphertext byte keeps every length field intact, so only
    // the digest check can catch it. That gives exit 4.
    flipped.back() ^= 1;
    // Dropping 3 bytes leaves the stored ciphertext length larger than what remains, giving a size
    // mismatch rather than a digest mismatch.
    Bytes cut(intact.begin(), intact.end() - 3);
    struct Case {
        const char* name;
        const char* command;
        Bytes content; // written to the file unless missing
        bool missing;
        int exit;
        std::string says;
    } cases[] = {
        {"too short", "verify", Bytes{1, 2, 3}, false, 1, "too short"},
        {"digest mismatch", "verify", flipped, false, 4, "digest mismatch"},
        {"cut short", "decode", cut, false, 4, "size mismatch"},
        {"missing file", "decode", {}, true, 1, "cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_dir / "case.nsr";
        // The file is removed first so the missing-file case really finds nothing, and each other
        // case starts from its own bytes only.
        fs::remove(file);
        if (!c.missing)
            WriteBytes(file, c.content);
        RunResult r = Run({c.command, file.string()});
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        // Each complaint must name the file it is about as well as the cause.
        EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }

    // Encoding into a folder that does not exist fails without leaving anything behind.
    const fs::path nowhere = m_dir / "missing" / "x.nsr";
    RunResult enc = Run({"encode", plain.string(), nowhere.string()});
    EXPECT_EQ(enc.exit, 1);
    EXPECT_EQ(Lines(enc.err), 1);
    EXPECT_NE(enc.err.find(nowhere.string() + ": cannot open"), std::string::npos) << enc.err;
    // The missing parent folder must not be created by the failed encode.
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));

    RunResult noInput = Run({"encode", (m_dir / "none.txt").string(), good.string()});
    EXPECT_EQ(noInput.exit, 1);
    EXPECT_NE(noInput.err.find("none.txt: cannot open"), std::string::npos) << noInput.err;
    // An input that cannot be opened leaves an existing OUT byte for byte as it was.
    EXPECT_EQ(ReadBytes(good), intact);
}

// Every failure that ends with 1 leaves one record of nsrtool's own in the day's log, naming the
// file and the cause; a file that is merely not intact (4) leaves none.
TEST_F(NsrtoolTest, EveryFailureEndingWithOneIsLogged) {
    const fs::path good = m_dir / "a.nsr", plain = m_dir / "plain.txt", bad = m_dir / "bad.nsr";
    WriteBytes(plain, FromText("XML_PARA_VER"));
    ASSERT_EQ(Run({"encode", plain.string(), good.string()}).exit, 0);
    Bytes flipped = ReadBytes(good);
    flipped.back() ^= 1;
    WriteBytes(bad, flipped);
    const std::string missing = (m_dir / "missing.txt").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;
        std::string says; // in the record's message; empty: no record
        int err;          // its errno column
    } cases[] = {
        {"missing input",
         {"encode", missing, (m_dir / "c.nsr").string()},
         1,
         missing + ": cannot open: No such file or directory",
         ENOENT},
        {"output in a missing folder",
         {"decode", good.string(), "/nonexistent/x.txt"},
         1,
         "/nonexistent/x.txt: cannot open: No such file or directory",
         ENOENT},
        {"output device full",
         {"decode", good.string(), "/dev/full"},
         1,
         "/dev/full: cannot write: No space left on device",
         ENOSPC},
        {"missing data file",
         {"verify", (m_dir / "none.nsr").string()},
         1,
         (m_dir / "none.nsr").string() + ": cannot open: No such file or directory",
         ENOENT},
        {"not intact", {"verify", bad.string()}, 4, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case, so each case sees only the records its own run wrote.
        ClearLog();
        RunResult r = Run(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        std::vector<LogRecord> own;
        // Only records whose function column is "nsrtool" count, so records from any other writer
        // do not disturb the count of one.
        for (const LogRecord& rec : ReadLog())
            if (rec.function == "nsrtool")
                own.push_back(rec);
        if (c.says.empty()) {
            EXPECT_TRUE(own.empty());
            continue;
        }
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].call, c.args[0]);
        EXPECT_EQ(own[0].message, c.says);
        EXPECT_EQ(own[0].lastError, std::to_string(c.err));
        // The same cause text must also reach standard error, not only the log.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The failed encode from a missing input must not have created its OUT.
    EXPECT_FALSE(fs::exists(m_dir / "c.nsr"));
}

// Many encodes of one OUT at once, as scripts run them: every one succeeds, OUT is always one
// whole file, and nothing is left beside it.
TEST_F(NsrtoolTest, ParallelEncodesOfOneFileAllSucceed) {
    // 160 concurrent runs are enough to make several encodes overlap on one OUT.
    constexpr int kRuns = 160;
    const fs::path out = m_dir / "shared.nsr";
    const fs::path inputs[2] = {m_dir / "a.txt", m_dir / "b.txt"};
    // Two inputs of different sizes (64 KiB and 96 KiB) alternate between runs. A result mixing
    // parts of both would then fail verify on its size or digest.
    WriteBytes(inputs[0], Bytes(std::size_t{64} << 10, 'a'));
    WriteBytes(inputs[1], Bytes(std::size_t{96} << 10, 'b'));
    // The inputs are moved into a subfolder so that the final listing of m_dir can only show "in"
    // and the shared OUT. Any temporary file an encode left beside OUT would show up there.
    fs::create_directory(m_dir / "in");
    for (const fs::path& in : inputs)
        fs::rename(in, m_dir / "in" / in.filename());
    std::vector<pid_t> pids;
    for (int i = 0; i < kRuns; ++i) {
        std::string in = (m_dir / "in" / inputs[i % 2].filename()).string();
        std::string outName = out.string();
        std::vector<char*> argv{const_cast<char*>(NSRTOOL_PATH), const_cast<char*>("encode"),
                                in.data(), outName.data(), nullptr};
        pid_t pid = -1;
        // These children get no file actions, so they write to the test's own standard streams.
        ASSERT_EQ(posix_spawn(&pid, NSRTOOL_PATH, nullptr, nullptr, argv.data(), environ), 0);
        pids.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A run counts as failed when it exits non-zero or is ended by a signal.
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failed, 0);
    RunResult check = Run({"verify", out.string()});
    EXPECT_EQ(check.exit, 0) << check.err;
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"in", "shared.nsr"}));
    ExpectNoRecord();
}

TEST_F(NsrtoolTest, HelpAndUsageErrors) {
    RunResult help = Run({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* word : {"decode FILE [OUT]", "encode IN OUT", "verify FILE", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    // Each argument list is malformed, whether empty, an unknown command, or too few or too many
    // operands. Every one must end with the usage exit code 2 and point to --help.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"decode"}, {"encode", "only-one"}, {"verify", "a", "b"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_NE(r.err.find("--help"), std::string::npos);
    }
}

// Texts of any size go through in pieces: the bytes are those of the program's own writer at
// every size around the piece boundaries, from a file, from a pipe, and into a pipe.
TEST_F(NsrtoolTest, StreamedFilesAreByteForByteThoseOfTheProgram) {
    // kPiece is 256 KiB, the piece size the sizes below straddle.
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    const fs::path plain = m_dir / "plain.txt", expected = m_dir / "expected.nsr";
    const fs::path out = m_dir / "out.nsr", fifo = m_dir / "fifo", back = m_dir / "back.txt";
    // A FIFO stands in for a pipe as OUT. It cannot be reread or sought.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Drains the FIFO on a thread while nsrtool writes into it.
    auto through_fifo = [&](std::vector<std::string> args, const fs::path& in) {
        Bytes got;
        // Opening a FIFO blocks until both ends are open, so the reader must run on its own thread
        // while Run waits for nsrtool to finish writing.
        std::thread reader([&] { got = ReadBytes(fifo); });
        RunResult r = Run(std::move(args), in);
        reader.join();
        EXPECT_EQ(r.exit, 0) << r.err;
        return got;
    };
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1,
                             3 * kPiece + 17, std::size_t{9} << 20}) {
        SCOPED_TRACE(size);
        Bytes text(size);
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<uint8_t>((i * 7919) >> 3);
        WriteBytes(plain, text);
        {
            CCryptUtil crypt;
            // For size 0, the writer still gets a non-null pointer to a single byte it must not
            // read.
            static const uint8_t none = 0;
            ASSERT_EQ(crypt.CreateDataFile(expected.string(), static_cast<uint32_t>(size),
                                           size ? text.data() : &none),
                      1);
        }
        // The program's own writer gives the reference file that every way of encoding must
        // reproduce exactly.
        const Bytes want = ReadBytes(expected);

        EXPECT_EQ(Run({"encode", plain.string(), out.string()}).exit, 0);
        EXPECT_TRUE(ReadBytes(out) == want) << "file to file";
        EXPECT_EQ(Run({"encode", "-", out.string()}, plain).exit, 0);
        EXPECT_TRUE(ReadBytes(out) == want) << "pipe to file";
        EXPECT_TRUE(through_fifo({"encode", plain.string(), fifo.string()}, "/dev/null") == want)
            << "file to pipe (read twice)";
        EXPECT_TRUE(through_fifo({"encode", "-", fifo.string()}, plain) == want)
            << "pipe to pipe (held in memory)";

        EXPECT_EQ(Run({"decode", expected.string(), back.string()}).exit, 0);
        EXPECT_TRUE(ReadBytes(back) == text) << "decode to a file";
        EXPECT_TRUE(through_fifo({"decode", expected.string(), fifo.string()}, "/dev/null") == text)
            << "decode to a pipe";
        RunResult ver = Run({"verify", expected.string()});
        EXPECT_EQ(ver.exit, 0);
        // verify reports the length of the text, so its output must carry the exact size.
        EXPECT_NE(ver.out.find(std::to_string(size) + " bytes of text"), std::string::npos);
    }
    ExpectNoRecord();
}

// A damaged file never replaces OUT, and nothing of it goes to standard output.
TEST_F(NsrtoolTest, DamagedFilesLeaveTheOutputAsItWas) {
    const fs::path plain = m_dir / "plain.txt", data = m_dir / "sel.nsr", back = m_dir / "back.txt";
    // 600 KiB is more than two 256 KiB pieces, so the text is decoded in three pieces.
    WriteBytes(plain, Bytes(std::size_t{600} << 10, 'q'));
    ASSERT_EQ(Run({"encode", plain.string(), data.string()}).exit, 0);
    Bytes bytes = ReadBytes(data);
    // The change lands 5 bytes from the end, inside the ciphertext of the last piece. Decode can
    // only detect it after the earlier pieces have been processed.
    bytes[bytes.size() - 5] ^= 0x40; // in the last piece: found only at the very end
    WriteBytes(data, bytes);
    WriteBytes(back, FromText("previous text"));

    RunResult toFile = Run({"decode", data.string(), back.string()});
    EXPECT_EQ(toFile.exit, 4);
    // The earlier contents of OUT must survive even though the first pieces decoded correctly.
    EXPECT_EQ(ReadBytes(back), FromText("previous text"));
    RunResult toStdout = Run({"decode", data.string()});
    EXPECT_EQ(toStdout.exit, 4);
    EXPECT_EQ(toStdout.out, "");
    // Nothing else is left in the folder, including partial outputs or temporary files.
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"back.txt", "plain.txt", "sel.nsr"}));
}
