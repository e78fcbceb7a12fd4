// The document workflow without a window: a stand-in records what the window would show.

#include "data/DocumentWorkflow.h"
#include "data/CryptUtil.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/BoundedChild.h"

#include <deque>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLast = "<s><XML_PARA_VER>1</XML_PARA_VER>last</s>";
constexpr const char* kChanged = "<s><XML_PARA_VER>1</XML_PARA_VER>changed</s>";
constexpr const char* kInFile = "<s><XML_PARA_VER>1</XML_PARA_VER>in the file</s>";
constexpr const char* kVarLoad = "_level0.LoadSave.exFunc.nLoad";

class CFakeDoc : public CBrennixDoc {
public:
    using Answer = EAnswer;
    std::map<std::string, std::string> vars;
    std::deque<Answer> answers; // to the unsaved-changes question
    std::optional<std::string> openChoice;
    std::optional<std::string> saveChoice;
    int questions = 0;
    int openDialogs = 0;
    std::vector<std::string> errors;

protected:
    void _SetMovieVariable(const std::string& n, const std::string& v) override { vars[n] = v; }
    EAnswer _AskSaveChanges(const std::string&) override {
        ++questions;
        EAnswer a = answers.empty() ? EAnswer::Cancel : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    }
    void _ShowNoDataToSave() override {}
    std::optional<std::string> _AskSavePath(const std::string&) override { return saveChoice; }
    std::optional<std::string> _AskOpenPath() override {
        ++openDialogs;
        return openChoice;
    }
    void _ShowError(const std::string& t) override { errors.push_back(t); }
    void _OpenUrl(const std::string&) override {}
    void _Quit() override {}
    std::string _DownloadUrl() const override { return {}; }
};

class DocumentWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = datatest::LogDir() + "brennix-doc-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_file = (m_dir / "dropped.nsr").string();
        CCryptUtil crypt;
        const std::string text = kInFile;
        ASSERT_EQ(crypt.CreateDataFile(m_file, static_cast<uint32_t>(text.size()),
                                       reinterpret_cast<const uint8_t*>(text.data())),
                  1);
        m_doc.m_strLastData = kLast;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
    std::string m_file;
    CFakeDoc m_doc;
};

TEST_F(DocumentWorkflowTest, OpeningAGivenFileAsksAboutChangesFirstAndNeedsNoDialog) {
    struct Case {
        const char* name;
        const char* movieData;
        std::vector<CFakeDoc::Answer> answers;
        int questions;
        bool opened;
    };
    using A = CFakeDoc::Answer;
    const Case cases[] = {
        {"unchanged data: no question", kLast, {}, 0, true},
        {"no data in the movie: no question", "", {}, 0, true},
        {"changed, No: opened without saving", kChanged, {A::No}, 1, true},
        {"changed, Cancel: nothing opened", kChanged, {A::Cancel}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDoc doc;
        doc.m_strLastData = kLast;
        doc.answers.assign(c.answers.begin(), c.answers.end());
        doc._RequestOpenFile(m_file);
        EXPECT_EQ(doc.m_nPendingAction, PENDING_OPEN);
        EXPECT_EQ(doc.vars["_level0.LoadSave.exFunc.nSave"], "1");
        doc.OnFSCommandSwf(c.movieData, "");
        doc.OnMovieLoadAnswer(true); // the movie takes what it was given
        EXPECT_EQ(doc.questions, c.questions);
        EXPECT_EQ(doc.openDialogs, 0);
        EXPECT_TRUE(doc.errors.empty());
        EXPECT_EQ(doc.vars.count("_level0.LoadSave.exFunc.nLoad") == 1, c.opened);
        if (c.opened) {
            EXPECT_EQ(doc.vars["_level0.LoadSave.exFunc.nLoad"], kInFile);
            EXPECT_EQ(doc.m_strFilePath, m_file);
            EXPECT_EQ(doc.m_strLastData, kInFile);
        } else {
            EXPECT_EQ(doc.m_nPendingAction, PENDING_NONE);
            EXPECT_EQ(doc.m_strLastData, kLast);
        }
    }
}

TEST_F(DocumentWorkflowTest, AnyOtherRequestForgetsTheGivenFile) {
    m_doc._RequestOpenFile(m_file);
    m_doc._RequestOpen(); // File > Open given before the movie answered
    m_doc.OnFSCommandSwf(kLast, "");
    EXPECT_EQ(m_doc.openDialogs, 1);
    EXPECT_EQ(m_doc.vars.count("_level0.LoadSave.exFunc.nLoad"), 0u);
}

TEST_F(DocumentWorkflowTest, AMissingFileIsReportedAsNotFoundAndAnUnusableOneAsDamaged) {
    const std::string missing = (m_dir / "gone.nsr").string();
    const std::string foreign = (m_dir / "notes.nsr").string();
    std::ofstream(foreign) << "not a data file";
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {missing, missing + "\nFile not found.\nCheck the file name and try again."},
        {foreign, foreign + "\nThe contents of this file are damaged or corrupted.\n"
                            "The file cannot be used."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFakeDoc doc;
        EXPECT_NE(doc._LoadFromFile(c.path), 0);
        ASSERT_EQ(doc.errors.size(), 1u);
        EXPECT_EQ(doc.errors[0], c.text);
        EXPECT_EQ(doc.m_strFilePath, "");
    }
}

TEST(DataFileNameTest, OnlyNamesEndingInNsrCount) {
    const struct {
        const char* path;
        bool expected;
    } cases[] = {
        {"/home/u/a.nsr", true},   {"/home/u/A.NSR", true},
        {"b.Nsr", true},           {"/home/u/a.nsr.txt", false},
        {"/home/u/.nsr", false},   {"/home/u/nsr", false},
        {"/home/u/x.nsr/", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDataFileName(c.path), c.expected) << c.path;
}

} // namespace

namespace {

using namespace datatest;
using testsupport::kHung;
using testsupport::RunBounded;

// Saves kInFile as strTarget through the Save As path; what the user was shown ("" none).
std::string save_as_text(const std::string& strTarget) {
    CFakeDoc doc;
    doc.m_strSaveMode = "SaveAs";
    doc.saveChoice = strTarget;
    const int rc = doc._SaveToFile(kInFile);
    if (rc == 1 && doc.errors.empty() && doc.m_strFilePath == strTarget)
        return "";
    return doc.errors.empty() ? "<failed without a message>" : doc.errors.back();
}

using DocumentFileTest = datatest::CDataTest;

} // namespace

TEST_F(DocumentFileTest, SaveTargetsThatHoldNoFileAreRefusedAtOnceWithTheReason) {
    const fs::path fifo = m_dir / "pipe.nsr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string coded = "Processing cannot be continued.(#2001)\n\n";
    const std::string notRegular = "not a regular file but a pipe, a device or a socket";
    for (const std::string& target : {fifo.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        ClearLog();
        // A child process, so that a save that blocks on the pipe ends the case, not the run.
        const std::string shown = RunBounded([&] { return save_as_text(target); });
        ASSERT_NE(shown, kHung) << "the save blocked";
        EXPECT_EQ(shown,
                  coded + target + ":\n" + notRegular + "; a data file cannot be saved there");
        bool logged = false;
        for (const LogRecord& r : ReadLog())
            logged = logged || (r.call == "CryptUtil.CreateDataFile()" &&
                                r.message == "Processing cannot be continued.(#2001)");
        EXPECT_TRUE(logged);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(DocumentFileTest, AWritableFileInAFolderThatCannotBeWrittenNamesTheFolder) {
    // The folder's mode binds everyone but root; as root the save runs as "nobody".
    const fs::path locked = m_dir / "locked";
    const fs::path target = locked / "doc.nsr";
    fs::create_directory(locked);
    {
        CCryptUtil crypt;
        ASSERT_EQ(crypt.CreateDataFile(target.string(), 3, reinterpret_cast<const uint8_t*>("old")),
                  1);
    }
    const Bytes before = ReadBytes(target);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    const std::string shown = RunBounded([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("<cannot drop root>");
        if (::access(target.c_str(), W_OK) != 0)
            return std::string("<target not reachable>");
        return save_as_text(target.string());
    });
    ::chmod(locked.c_str(), 0755);
    if (shown == "<target not reachable>")
        GTEST_SKIP() << "the test folder is not reachable for an unprivileged user";
    EXPECT_EQ(shown, "Processing cannot be continued.(#2001)\n\n" + target.string() +
                         ":\nthe folder " + locked.string() +
                         "/ cannot be written (Permission denied); save in another folder");
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"locked"});
}

TEST_F(DocumentFileTest, DataFilesAboveTheLimitAreRefusedBeforeReading) {
    // The limit is on the file: 24 bytes of fields, then the text.
    const std::size_t atLimit = kMaxDataFileSize - 24;
    for (const std::size_t textSize : {atLimit, atLimit + 1}) {
        SCOPED_TRACE(textSize);
        const fs::path file = m_dir / "big.nsr";
        std::string text = kInFile;
        text.resize(textSize, 'x');
        {
            CCryptUtil crypt;
            ASSERT_EQ(crypt.CreateDataFile(file.string(), static_cast<uint32_t>(text.size()),
                                           reinterpret_cast<const uint8_t*>(text.data())),
                      1);
        }
        ClearLog();
        CFakeDoc doc;
        const int rc = doc._LoadFromFile(file.string());
        if (textSize == atLimit) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(doc.errors.empty());
            ASSERT_EQ(doc.vars.count(kVarLoad), 1u);
            EXPECT_TRUE(doc.vars[kVarLoad] == text);
            doc.OnMovieLoadAnswer(true);
            EXPECT_EQ(doc.m_strFilePath, file.string());
        } else {
            EXPECT_EQ(rc, 1);
            ASSERT_EQ(doc.errors.size(), 1u);
            EXPECT_EQ(doc.errors[0], file.string() +
                                         "\nThis file is too large to be a selection data "
                                         "file (the limit is 4 MiB).\nThe file cannot be used.");
            EXPECT_TRUE((doc.vars.count(kVarLoad) == 0));
            EXPECT_EQ(doc.m_strFilePath, "");
            std::vector<LogRecord> log = ReadLog();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log[0].call, "file size limit check");
        }
    }
}

TEST_F(DocumentFileTest, AFifoOfferedAsADataFileDoesNotBlockTheOpen) {
    const fs::path fifo = m_dir / "pipe.nsr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string shown = RunBounded([&] {
        CFakeDoc doc;
        const int rc = doc._LoadFromFile(fifo.string());
        return std::to_string(rc) + ((doc.vars.count(kVarLoad) == 0) ? "" : " loaded");
    });
    EXPECT_EQ(shown, "1");
}
