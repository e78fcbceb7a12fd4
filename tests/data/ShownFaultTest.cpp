// The failure texts the window shows: without a catalog (the program before its language is
// set up, the tools) each is the English line the tools print, for every kind of failure a
// real file gives; the log's stay English under any locale; and the values of a text go where
// the text puts them.

#include "app/ShownText.h"
#include "data/CryptUtil.h"
#include "tests/data/DataTestSupport.h"

#include <clocale>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace datatest;

namespace {

// A data file of "abc": its ciphertext and digest are whatever the writer makes; the cases
// below damage its fields by their offsets (4-byte digest length, 16-byte digest, 4-byte
// ciphertext length, ciphertext).
Bytes good_file(const fs::path& dir) {
    CCryptUtil crypt;
    const uint8_t text[] = {'a', 'b', 'c'};
    const fs::path path = dir / "good.nsr";
    EXPECT_EQ(crypt.CreateDataFile(path.string(), 3, text), 1);
    return ReadBytes(path);
}

using ShownFaultTest = CDataTest;

TEST_F(ShownFaultTest, EveryFaultReadsAsTheToolsLine) {
    const Bytes good = good_file(m_dir);
    ASSERT_EQ(good.size(), 4u + 16u + 4u + 3u);
    Bytes flipped = good;
    flipped.at(flipped.size() - 1) ^= 0xFF;
    Bytes longer = good;
    longer.push_back(0);
    std::ofstream(m_dir / "plain") << "x";

    struct Case {
        const char* name;
        EDataFault fault;
        std::function<void(CCryptUtil&)> run;
    };
    auto read = [&](const std::string& name, const Bytes* bytes, uint64_t limit = UINT64_MAX) {
        return [=, this](CCryptUtil& crypt) {
            if (bytes)
                WriteBytes(m_dir / name, *bytes);
            uint32_t len = 0;
            uint8_t* out = nullptr;
            crypt.ReadDataFile((m_dir / name).string(), &len, &out, limit);
            delete[] out;
        };
    };
    auto write = [](const std::string& path) {
        return [=](CCryptUtil& crypt) {
            const uint8_t text[] = {'x'};
            crypt.CreateDataFile(path, 1, text);
        };
    };
    const Bytes tooShort{1, 2, 3};
    const Bytes digestTooLarge = Concat({Le32(1000), Bytes(8, 0)});
    const Case cases[] = {
        {"nothing failed", EDataFault::None, [](CCryptUtil&) {}},
        {"no name", EDataFault::Parameter, write("")},
        {"missing", EDataFault::Open, read("missing.nsr", nullptr)},
        {"device", EDataFault::NotRegular, write("/dev/null")},
        {"folder is a file", EDataFault::Open, write((m_dir / "plain" / "x.nsr").string())},
        {"over the limit", EDataFault::TooLarge, read("good.nsr", nullptr, 8)},
        {"too short", EDataFault::TooShort, read("short.nsr", &tooShort)},
        {"digest too large", EDataFault::DigestTooLarge, read("digest.nsr", &digestTooLarge)},
        {"longer", EDataFault::SizeMismatch, read("longer.nsr", &longer)},
        {"damaged", EDataFault::DigestMismatch, read("flipped.nsr", &flipped)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCryptUtil crypt;
        c.run(crypt);
        EXPECT_EQ(crypt.GetLastFault(), c.fault);
        EXPECT_FALSE(crypt.GetLastFaultText().empty());
        EXPECT_EQ(crypt.GetShownFaultText(), crypt.GetLastFaultText());
    }
}

// Under a Japanese locale the C library words failures in Japanese. The window shows those;
// the log keeps its English. A write stopped by the file size limit, in a child (the locale and
// the limit are the process's).
TEST_F(ShownFaultTest, TheLogKeepsTheOsWordsWhateverTheLocale) {
    const fs::path target = m_dir / "big.nsr";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!std::setlocale(LC_ALL, "ja_JP.UTF-8"))
            ::_exit(2);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = 64 << 10; // the data file stops here; the log stays far below
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const Bytes text(256 << 10, 'x');
        CCryptUtil crypt;
        const int rc =
            crypt.CreateDataFile(target.string(), static_cast<uint32_t>(text.size()), text.data());
        const std::vector<LogRecord> log = ReadLog();
        const bool logged = !log.empty() && log.back().message == "File too large";
        const bool shown = crypt.GetShownFaultText() == "cannot write: ファイルが大きすぎます";
        ::_exit(rc == 0 && crypt.GetLastFault() == EDataFault::Write
                    ? (logged ? (shown ? 0 : 5) : 4)
                    : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    switch (WEXITSTATUS(status)) {
    case 0:
        break;
    case 2:
        FAIL() << "locale ja_JP.UTF-8 is not available: run scripts/install-deps.sh";
    case 3:
        FAIL() << "the write did not fail as a write";
    case 4:
        FAIL() << "the log does not have the C library's English words";
    default:
        FAIL() << "the shown text does not have the locale's words";
    }
}

TEST(ShownText, ValuesGoWhereTheTextPutsThem) {
    const struct {
        const char* text;
        std::vector<std::string> values;
        const char* shown;
    } cases[] = {
        {"cannot open: %s", {"gone"}, "cannot open: gone"},
        {"%s of %s", {"1", "2"}, "1 of 2"},
        {"%2$s before %1$s", {"a", "b"}, "b before a"},
        {"100%% of %s", {"x"}, "100% of x"},
        {"no value for %s and %s", {"one"}, "no value for one and "},
        {"%3$s is out of range", {"a"}, " is out of range"},
        {"a lone % stays", {}, "a lone % stays"},
        {"ends with %", {}, "ends with %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText(c.text, c.values), c.shown) << c.text;
}

} // namespace
