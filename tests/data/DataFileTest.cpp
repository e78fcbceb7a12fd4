// Data files on disk: exact layout, damaged files, and saves that fail half way.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <system_error>
#include <thread>

#include <fcntl.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/CryptUtil.h"
#include "tests/data/DataTestSupport.h"

using namespace datatest;

namespace {

// "XML_PARA_VER=1.0" as a data file; ciphertext from `openssl enc -rc4` with the fixed key,
// digest from md5sum over that ciphertext.
const char kShortPlain[] = "XML_PARA_VER=1.0";
// Layout: 4-byte little-endian digest length (16), the digest, 4-byte text length (16), then the
// ciphertext; 40 bytes in all.
const Bytes kShortFile = Concat({Le32(16), FromHex("0664c22fd7eb4ff296d61e4ed39d3a6a"), Le32(16),
                                 FromHex("f6b5c0d0dd968b62a2ffb55ce51688a9")});
// With an empty text the file is just the 24 header bytes: digest length 16, the digest of no
// data, and text length 0.
const Bytes kEmptyFile = Concat({Le32(16), FromHex("d41d8cd98f00b204e9800998ecf8427e"), Le32(0)});

// The fixed key: the first 16 bytes of `printf HarborLinenTusk | sha1sum`.
const char kKeyHex[] = "24268df522c9fe3d85dcb096c6931665";

// The function column the error log is expected to hold for records made while reading.
const char kFnRead[] = "CCryptUtil::ReadDataFile()";
const char kFnCreate[] = "CCryptUtil::CreateDataFile()";

// Each test works in the fixture's fresh folder and starts with an empty error log.
class DataFileTest : public CDataTest {
protected:
    fs::path Target() const { return m_dir / "selection.nsr"; }

    // Writes plain through a fresh CCryptUtil; 1 means success for CreateDataFile.
    int Create(const fs::path& path, const Bytes& plain) {
        // data() of an empty vector may be null, so an empty text passes a pointer to this byte
        // instead, keeping the null-text refusal out of the way.
        static const uint8_t none = 0;
        CCryptUtil crypt;
        return crypt.CreateDataFile(path.string(), static_cast<uint32_t>(plain.size()),
                                    plain.empty() ? &none : plain.data());
    }

    // Reads and returns {result, text, fault}; the outputs must stay untouched unless it is 0.
    struct ReadResult {
        int result;
        Bytes text;
        EDataFault fault;
    };
    // ReadDataFile returns 0 on success and a non-zero code (1 or 4 in these tests) on failure;
    // GetLastFault is read right after, on the same object.
    ReadResult Read(const std::string& path) {
        CCryptUtil crypt;
        // Sentinels: len is set to 12345 and out to the address of len, so any write to either on
        // failure is detectable.
        uint32_t len = 12345;
        uint8_t* out = reinterpret_cast<uint8_t*>(&len);
        int rc = crypt.ReadDataFile(path, &len, &out);
        ReadResult r{rc, {}, crypt.GetLastFault()};
        // On success the buffer belongs to the caller and is freed with delete[] once it has been
        // copied.
        if (rc == 0) {
            EXPECT_NE(out, nullptr);
            r.text.assign(out, out + len);
            delete[] out;
        } else {
            EXPECT_EQ(len, 12345u);
            EXPECT_EQ(out, reinterpret_cast<uint8_t*>(&len));
        }
        return r;
    }
};

} // namespace

// Each case is checked both ways: the bytes written must equal the expected file, and the expected
// file must read back to the text.
TEST_F(DataFileTest, KnownFilesAreWrittenAndReadByteForByte) {
    struct Case {
        std::string plain;
        const Bytes& file;
    } cases[] = {{"", kEmptyFile}, {kShortPlain, kShortFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE("plaintext '" + c.plain + "'");
        ASSERT_EQ(Create(Target(), FromText(c.plain)), 1);
        // Compared as hex so a mismatch prints readable bytes.
        EXPECT_EQ(ToHex(ReadBytes(Target()).data(), ReadBytes(Target()).size()),
                  ToHex(c.file.data(), c.file.size()));
        WriteBytes(Target(), c.file);
        ReadResult r = Read(Target().string());
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.fault, EDataFault::None);
        EXPECT_EQ(r.text, FromText(c.plain));
    }
    ExpectNoRecord();
}

TEST_F(DataFileTest, RoundTripReplacesTheWholeFileAndLeavesNothingElse) {
    std::mt19937 rng(7);
    // 1 << 20 | 3 is 1048579 bytes, an odd size past one mebibyte.
    Bytes big(1 << 20 | 3);
    for (uint8_t& b : big)
        b = static_cast<uint8_t>(rng());
    ASSERT_EQ(Create(Target(), big), 1);
    // The file is exactly the 24 header bytes plus one ciphertext byte per text byte.
    EXPECT_EQ(fs::file_size(Target()), 24 + big.size());
    EXPECT_EQ(Read(Target().string()).text, big);

    // A shorter text over a longer file: nothing of the old one remains, and writing the same
    // text again gives the same bytes.
    ASSERT_EQ(Create(Target(), FromText(kShortPlain)), 1);
    // The 40-byte result shows nothing of the 1 MiB file before it is left, and the repeat shows
    // the output is the same every time.
    EXPECT_EQ(ReadBytes(Target()), kShortFile);
    ASSERT_EQ(Create(Target(), FromText(kShortPlain)), 1);
    EXPECT_EQ(ReadBytes(Target()), kShortFile);
    // No temporary or backup file may remain next to the target.
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"selection.nsr"});
    ExpectNoRecord();
}

// Large texts are enciphered and digested piece by piece; the file must still hold exactly
// what openssl and md5sum make of the whole text at once, and a damaged end must be noticed.
TEST_F(DataFileTest, LargeTextsMatchOpensslAndMd5sum) {
    std::mt19937 rng(11);
    const fs::path plainFile = m_dir / "plain.bin", cipherFile = m_dir / "cipher.bin";
    // Sizes around and past 8 MiB, including ones that are not a multiple of a mebibyte, so a
    // piece-by-piece loop ends on a partial piece.
    for (std::size_t size :
         {std::size_t{8} << 20, (std::size_t{8} << 20) + 12345, (std::size_t{21} << 20) + 7}) {
        SCOPED_TRACE(size);
        Bytes text(size);
        for (uint8_t& b : text)
            b = static_cast<uint8_t>(rng());
        ASSERT_EQ(Create(Target(), text), 1);

        WriteBytes(plainFile, text);
        // The same fixed key through openssl gives the reference ciphertext for the whole text at
        // once.
        const std::string enc = "openssl enc -rc4 -K " + std::string(kKeyHex) +
                                " -nosalt -provider legacy -provider default -in " +
                                plainFile.string() + " -out " + cipherFile.string();
        ASSERT_EQ(std::system(enc.c_str()), 0) << enc;
        const Bytes cipher = ReadBytes(cipherFile);
        ASSERT_EQ(cipher.size(), size);
        const std::string sum = "md5sum " + cipherFile.string();
        // md5sum prints 32 hex characters first; only those are read, and digest keeps its closing
        // NUL at index 32.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(sum.c_str(), "r"), ::pclose);
        ASSERT_TRUE(pipe);
        char digest[33] = {};
        ASSERT_EQ(std::fread(digest, 1, 32, pipe.get()), 32u);
        const Bytes expected =
            Concat({Le32(16), FromHex(digest), Le32(static_cast<uint32_t>(size)), cipher});
        Bytes file = ReadBytes(Target());
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print megabytes of bytes.
        EXPECT_TRUE(file == expected) << "file differs from openssl/md5sum";

        EXPECT_TRUE(Read(Target().string()).text == text);
        // Flipping one bit of the last ciphertext byte must turn a good read into result 4.
        file[file.size() - 1] ^= 0x40;
        WriteBytes(Target(), file);
        EXPECT_EQ(Read(Target().string()).result, 4);
    }
    fs::remove(plainFile);
    fs::remove(cipherFile);
    ExpectNoRecord();
}

// A table of broken contents and paths: faults found before the digest check give result 1 and one
// log record; size and digest mismatches give 4 with no record.
TEST_F(DataFileTest, DamagedFilesAndBadPaths) {
    const std::string open = "ファイルオープンの処理に失敗しました。";
    enum Where { Written, EmptyPath, MissingFolder, Folder, Fifo, Device };
    struct Case {
        const char* name;
        Where where;
        std::function<Bytes()> content;
        int result;
        EDataFault fault;
        std::string call, message; // empty: no record
    } cases[] = {
        {"shorter than 8 bytes", Written,
         [] {
             return Bytes{0x10, 0, 0, 0, 0};
         },
         1, EDataFault::TooShort, "最小ファイルサイズチェック()",
         "ファイルデータが最小データサイズ2バイト以下です。"},
        {"empty file", Written, [] { return Bytes{}; }, 1, EDataFault::TooShort,
         "最小ファイルサイズチェック()", "ファイルデータが最小データサイズ2バイト以下です。"},
        {"digest length larger than the file", Written,
         [] {
             Bytes b = kShortFile;
             // Digest length 1000 against a 40-byte file, so the digest cannot fit.
             b[0] = 0xE8, b[1] = 0x03; // 1000
             return b;
         },
         1, EDataFault::DigestTooLarge, "ハッシュサイズを考慮したファイルサイズチェック()",
         "ファイルデータからハッシュデータを抜かしたサイズが最小データサイズ2バイト以下です。"},
        {"digest length 0xFFFFFFFF does not wrap", Written,
         [] {
             // A 16-byte file whose digest length is the largest 32-bit value; the check must not
             // wrap 4 + length round to a small number.
             return Concat({Le32(0xFFFFFFFF), Bytes(12, 0)});
         },
         1, EDataFault::DigestTooLarge, "ハッシュサイズを考慮したファイルサイズチェック()",
         "ファイルデータからハッシュデータを抜かしたサイズが最小データサイズ2バイト以下です。"},
        {"cut inside the digest", Written,
         [] { return Bytes(kShortFile.begin(), kShortFile.begin() + 12); }, 1,
         EDataFault::DigestTooLarge, "ハッシュサイズを考慮したファイルサイズチェック()",
         "ファイルデータからハッシュデータを抜かしたサイズが最小データサイズ2バイト以下です。"},
        {"one byte appended", Written,
         [] {
             Bytes b = kShortFile;
             b.push_back(0);
             return b;
         },
         4, EDataFault::SizeMismatch, "", ""},
        {"cut short by one byte", Written,
         [] { return Bytes(kShortFile.begin(), kShortFile.end() - 1); }, 4,
         EDataFault::SizeMismatch, "", ""},
        {"cut after the length fields", Written,
         [] { return Bytes(kShortFile.begin(), kShortFile.begin() + 24); }, 4,
         EDataFault::SizeMismatch, "", ""},
        {"flipped ciphertext byte", Written,
         [] {
             Bytes b = kShortFile;
             // Offset 30 is the seventh ciphertext byte, since the ciphertext starts at 24.
             b[30] ^= 0x01;
             return b;
         },
         4, EDataFault::DigestMismatch, "", ""},
        {"flipped digest byte", Written,
         [] {
             Bytes b = kShortFile;
             // Offset 4 is the first byte of the stored digest.
             b[4] ^= 0x80;
             return b;
         },
         4, EDataFault::DigestMismatch, "", ""},
        {"first field 20 (a SHA-1-sized digest)", Written,
         [] {
             // A 20-byte digest field holding the right MD5 plus four zero bytes still has to
             // mismatch, so the digest length is not taken on trust.
             return Concat({Le32(20), FromHex("0664c22fd7eb4ff296d61e4ed39d3a6a"), Bytes(4, 0),
                            Le32(16), FromHex("f6b5c0d0dd968b62a2ffb55ce51688a9")});
         },
         4, EDataFault::DigestMismatch, "", ""},
        {"no digest at all", Written, [] { return Bytes(8, 0); }, 4, EDataFault::DigestMismatch, "",
         ""},
        {"empty path", EmptyPath, nullptr, 1, EDataFault::Parameter,
         "暗号ファイル読込処理パラメータチェック処理",
         "暗号化情報が不正です。 暗号化ファイル名【】"},
        {"missing folder", MissingFolder, nullptr, 1, EDataFault::Open, "file.Open()", open},
        // Nothing that is not a file is read, and nothing waits for a writer.
        {"a folder", Folder, nullptr, 1, EDataFault::NotRegular, "file.Open()", open},
        {"a FIFO", Fifo, nullptr, 1, EDataFault::NotRegular, "file.Open()", open},
        {"an endless device", Device, nullptr, 1, EDataFault::NotRegular, "file.Open()", open},
    };
    // One FIFO serves the FIFO row; nothing ever opens it for writing, so a reader that waited on
    // it would hang.
    const fs::path fifo = m_dir / "fifo.nsr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row checks only the records it made itself.
        ClearLog();
        std::string path = Target().string();
        // Written rows replace the target's contents; the other rows swap in a path that is empty,
        // a folder, the FIFO, /dev/zero, or, by default, a file in a folder that does not exist.
        if (c.where == Written)
            WriteBytes(path, c.content());
        else if (c.where == EmptyPath)
            path.clear();
        else if (c.where == Folder)
            path = m_dir.string();
        else if (c.where == Fifo)
            path = fifo.string();
        else if (c.where == Device)
            path = "/dev/zero";
        else
            path = (m_dir / "missing" / "selection.nsr").string();
        ReadResult r = Read(path);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.fault, c.fault);
        if (c.call.empty()) {
            ExpectNoRecord();
        } else {
            ExpectOneRecord(kFnRead, c.call, c.message);
            if (c.where == MissingFolder) {
                // The lastError column carries the errno value in decimal.
                EXPECT_EQ(ReadLog().at(0).lastError, std::to_string(ENOENT));
            }
        }
    }
}

TEST_F(DataFileTest, ReadRefusesMissingOutputsWithThePathInTheRecord) {
    WriteBytes(Target(), kShortFile);
    CCryptUtil crypt;
    uint8_t* out = nullptr;
    // A null length pointer is refused as a parameter fault; out must not be touched, and the
    // record names the path.
    EXPECT_EQ(crypt.ReadDataFile(Target().string(), nullptr, &out), 1);
    EXPECT_EQ(out, nullptr);
    ExpectOneRecord(kFnRead, "暗号ファイル読込処理パラメータチェック処理",
                    "暗号化情報が不正です。 暗号化ファイル名【" + Target().string() + "】");
}

// On every refusal CreateDataFile returns 0, logs one record and leaves nothing in the test
// folder, not even a partial file.
TEST_F(DataFileTest, CreateRefusesBadArgumentsAndUnopenableTargets) {
    const std::string open = "ファイルオープンの処理に失敗しました。";
    struct Case {
        const char* name;
        std::string path;
        bool nullText;
        std::string call, message;
    } cases[] = {
        {"empty path", "", false, "暗号ファイル作成処理パラメータチェック処理",
         "暗号化情報が不正です。 暗号化ファイル名【】"},
        {"no text", Target().string(), true, "暗号ファイル作成処理パラメータチェック処理",
         "暗号化情報が不正です。 暗号化ファイル名【" + Target().string() + "】"},
        {"missing folder", (m_dir / "missing" / "x.nsr").string(), false, "file.Open()", open},
        {"a folder as target", m_dir.string(), false, "file.Open()", open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        CCryptUtil crypt;
        // Three bytes of text, or a null text pointer for the no-text row.
        EXPECT_EQ(crypt.CreateDataFile(
                      c.path, 3, c.nullText ? nullptr : reinterpret_cast<const uint8_t*>("abc")),
                  0);
        ExpectOneRecord(kFnCreate, c.call, c.message);
        EXPECT_TRUE(FolderContents().empty());
    }
}

// The write runs in a child whose file size limit stops it half way; SIGXFSZ is ignored so the
// write fails with EFBIG instead of killing the process.
TEST_F(DataFileTest, FailedWriteKeepsThePreviousFileAndLeavesNoTemporaryFile) {
    // 256 KiB is one piece, 12 MiB many.
    for (auto [hadFile, size] :
         {std::pair{true, std::size_t{256} << 10}, std::pair{false, std::size_t{256} << 10},
          std::pair{true, std::size_t{12} << 20}}) {
        // Three cases: one piece with and without a previous file, and a 12 MiB text written in
        // many pieces.
        SCOPED_TRACE(std::string(hadFile ? "previous file present, " : "no previous file, ") +
                     std::to_string(size) + " bytes");
        // The no-previous-file case must start with no target left from an earlier case.
        fs::remove(Target());
        Bytes previous;
        if (hadFile) {
            ASSERT_EQ(Create(Target(), FromText("previous selection XML_PARA_VER")), 1);
            previous = ReadBytes(Target());
        }
        // Cleared before the fork so that the only record afterwards is the child's, written into
        // the shared log folder.
        ClearLog();
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            // The limit is a third of the text, so the write stops part way: for 256 KiB that is
            // 87381 bytes.
            lim.rlim_cur = size / 3;
            ::setrlimit(RLIMIT_FSIZE, &lim);
            Bytes text(size, 'x');
            CCryptUtil crypt;
            int rc = crypt.CreateDataFile(Target().string(), static_cast<uint32_t>(text.size()),
                                          text.data());
            ::_exit(rc == 0 && crypt.GetLastFault() == EDataFault::Write ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "CreateDataFile did not report the failed write";

        // A failed save must leave the old file byte for byte, or no file at all, and no temporary
        // file in either case.
        if (hadFile) {
            EXPECT_EQ(ReadBytes(Target()), previous);
            EXPECT_EQ(FolderContents(), std::vector<std::string>{"selection.nsr"});
        } else {
            EXPECT_TRUE(FolderContents().empty());
        }
        // The function and call columns both name CreateDataFile, and the message is the system
        // text for EFBIG.
        ExpectOneRecord(kFnCreate, kFnCreate, std::generic_category().message(EFBIG));
        EXPECT_EQ(ReadLog().at(0).lastError, std::to_string(EFBIG));
    }
}

TEST_F(DataFileTest, NewFilesGetTheUsualModeAndReplacedFilesKeepTheirModeAndOwner) {
    // Under umask 022 a new data file is expected to be 0644.
    mode_t old = ::umask(022);
    ASSERT_EQ(Create(Target(), FromText("a")), 1);
    struct stat st {};
    ASSERT_EQ(::stat(Target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // After chmod to 0640, a save over the file must keep 0640 rather than reset it.
    ASSERT_EQ(::chmod(Target().c_str(), 0640), 0);
    ASSERT_EQ(Create(Target(), FromText("b")), 1);
    ASSERT_EQ(::stat(Target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Another user's file saved by root (under sudo) stays theirs.
    if (::geteuid() == 0) {
        // Arbitrary uid and gid; after a save by root the file must still be owned by them, keep
        // its mode and be readable.
        ASSERT_EQ(::chown(Target().c_str(), 1000, 2000), 0);
        ASSERT_EQ(Create(Target(), FromText("c")), 1);
        ASSERT_EQ(::stat(Target().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1000u);
        EXPECT_EQ(st.st_gid, 2000u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Read(Target().string()).text, FromText("c"));
    }
    ::umask(old);
}

TEST_F(DataFileTest, SavingThroughALinkUpdatesTheLinkedFile) {
    fs::path real = m_dir / "real.nsr";
    fs::path link = m_dir / "link.nsr";
    WriteBytes(real, kEmptyFile);
    // The link holds a relative target, resolved against the link's own folder.
    fs::create_symlink(real.filename(), link);
    ASSERT_EQ(Create(link, FromText(kShortPlain)), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), kShortFile);
    // The save writes through the link: the link stays a link, the real file gets the new bytes,
    // and no third name appears.
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"link.nsr", "real.nsr"}));
}

// Saves killed at random moments (kill -9, nothing runs on the way out) leave no temporary file
// behind once the next save has run, and the target is always one whole save or the other.
TEST_F(DataFileTest, SavesKilledHalfWayLeaveNothingBehind) {
    constexpr int kKills = 60;
    const Bytes first(std::size_t{3} << 20, 'a'), second(std::size_t{3} << 20, 'b');
    // The target starts as a whole save, so after any kill it must be either this text or the
    // other one.
    ASSERT_EQ(Create(Target(), first), 1);
    // Where unnamed files exist a killed save cannot even leave one for the next save to clean.
    const bool unnamed = [&] {
        // Probes whether the folder's filesystem supports O_TMPFILE; the leftover limit below is
        // only checked where it does.
        int fd = ::open(m_dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }();
    std::mt19937 random(12345);
    int leftovers = 0;
    for (int i = 0; i < kKills; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child saves in an endless loop, alternating texts, until it is killed.
            for (int n = 0;; ++n)
                Create(Target(), n % 2 ? first : second);
        }
        // The kill lands between 1 and 31 milliseconds in, at a different point of a save each
        // time.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 30000));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child was to be killed while saving";
        // Every name beyond the target itself counts as a leftover from the killed save.
        leftovers += static_cast<int>(FolderContents().size()) - 1;
        ReadResult r = Read(Target().string());
        ASSERT_EQ(r.result, 0) << "after kill " << i;
        ASSERT_TRUE(r.text == first || r.text == second);
        // The next save clears what the killed one left.
        ASSERT_EQ(Create(Target(), first), 1);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"selection.nsr"})
            << "after kill " << i;
    }
    std::printf("leftover temporary files seen after %d kills: %d\n", kKills, leftovers);
    if (unnamed) {
        // Only a kill between naming the finished file and renaming it leaves one: rare (a
        // named temporary file for the whole write left one almost every time).
        EXPECT_LE(leftovers, kKills / 10);
    }
}

// A file written in place (here: one with a second name) and killed half way: either the file
// is one whole save, or the copy made first holds the whole previous one.
TEST_F(DataFileTest, InPlaceSavesKilledHalfWayLeaveAWholeCopy) {
    constexpr int kKills = 30;
    const Bytes first(std::size_t{3} << 20, 'a'), second(std::size_t{3} << 20, 'b');
    ASSERT_EQ(Create(Target(), first), 1);
    // The second name gives the file a link count of 2; the comment above calls this the in-place
    // case.
    fs::create_hard_link(Target(), m_dir / "second-name.nsr");
    std::mt19937 random(54321);
    int damaged = 0, copies = 0;
    for (int i = 0; i < kKills; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int n = 0;; ++n)
                Create(Target(), n % 2 ? first : second);
        }
        // A longer window, up to about 151 milliseconds, reaches later parts of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 150000));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ReadResult r = Read(Target().string());
        const bool whole = r.result == 0 && (r.text == first || r.text == second);
        bool copyWhole = false;
        // Every .old copy found is checked for a whole save and then removed, so the next kill
        // starts with a clean folder.
        for (const std::string& name : FolderContents()) {
            if (!name.ends_with(".old"))
                continue;
            ++copies;
            ReadResult copy = Read((m_dir / name).string());
            copyWhole =
                copyWhole || (copy.result == 0 && (copy.text == first || copy.text == second));
            fs::remove(m_dir / name);
        }
        damaged += !whole;
        // It is enough for either the file or one of the copies to be whole.
        EXPECT_TRUE(whole || copyWhole) << "neither the file nor a copy is whole";
        // The file keeps both its names through all of it.
        EXPECT_EQ(fs::hard_link_count(Target()), 2u);
        ASSERT_EQ(Create(Target(), first), 1);
    }
    std::printf("of %d kills, %d left a copy and %d the file itself damaged\n", kKills, copies,
                damaged);
}
