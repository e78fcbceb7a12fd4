// The document workflow's file paths without a window: what a failed save or a refused open
// tells the user, and that nothing on the way can block.

#include <cstdio>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/CryptUtil.h"
#include "data/DocumentWorkflow.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/BoundedChild.h"

using namespace datatest;
using testsupport::kHung;
using testsupport::RunBounded;

namespace {

// The text saved by the save helper; it includes the XML_PARA_VER element.
constexpr const char* kText = "<s><XML_PARA_VER>1</XML_PARA_VER>choice</s>";

// Records what the workflow shows and hands to the movie; dialogs answer with fixed paths.
class CRecordingDoc : public CBrennixDoc {
public:
    // The answers the save and open dialogs give; nullopt is returned as is.
    std::optional<std::string> m_savePath, m_openPath;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_loaded;

protected:
    // Only the load variable is recorded, and each value set is appended in order, so a test can
    // check both how often the text was handed over and its exact content.
    void _SetMovieVariable(const std::string& strName, const std::string& strValue) override {
        if (strName == "_level0.LoadSave.exFunc.nLoad")
            m_loaded.push_back(strValue);
    }
    // Answers No to any question about saving changes, so a test never stops at that prompt.
    EAnswer _AskSaveChanges(const std::string&) override { return EAnswer::No; }
    void _ShowNoDataToSave() override {}
    std::optional<std::string> _AskSavePath(const std::string&) override { return m_savePath; }
    std::optional<std::string> _AskOpenPath() override { return m_openPath; }
    // Keeps every error text shown so tests can compare the exact message.
    void _ShowError(const std::string& strText) override { m_errors.push_back(strText); }
    void _OpenUrl(const std::string&) override {}
    void _Quit() override {}
    std::string _DownloadUrl() const override { return {}; }
};

// Saves kText as strTarget through the Save As path; what the user was shown ("" none).
std::string save_as(const std::string& strTarget) {
    CRecordingDoc doc;
    // SaveAs mode sends the save through _AskSavePath, which answers with strTarget.
    doc.m_strSaveMode = "SaveAs";
    doc.m_savePath = strTarget;
    const int rc = doc._SaveToFile(kText);
    // Success means result 1, no error shown, and the document's path now set to the target;
    // anything else returns the last error shown, or a marker when none was shown.
    if (rc == 1 && doc.m_errors.empty() && doc.m_strFilePath == strTarget)
        return "";
    return doc.m_errors.empty() ? "<failed without a message>" : doc.m_errors.back();
}

using DocumentTest = CDataTest;

} // namespace

TEST_F(DocumentTest, SaveTargetsThatHoldNoFileAreRefusedAtOnceWithTheReason) {
    const fs::path fifo = m_dir / "pipe.nsr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // Every save refusal text starts with this coded line and a blank line, then the path and the
    // reason.
    const std::string coded = "Processing cannot be continued.(#2001)\n\n";
    const std::string notRegular = "not a regular file but a pipe, a device or a socket";
    for (const std::string& target : {fifo.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        ClearLog();
        // A child process, so that a save that blocks on the pipe ends the case, not the run.
        const std::string shown = RunBounded([&] { return save_as(target); });
        ASSERT_NE(shown, kHung) << "the save blocked";
        EXPECT_EQ(shown,
                  coded + target + ":\n" + notRegular + "; a data file cannot be saved there");
        bool logged = false;
        // The record may be one of several, so the log is searched for the CreateDataFile call
        // with the coded message.
        for (const LogRecord& r : ReadLog())
            logged = logged || (r.call == "CryptUtil.CreateDataFile()" &&
                                r.message == "Processing cannot be continued.(#2001)");
        EXPECT_TRUE(logged);
    }
    // The refused save must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(DocumentTest, AWritableFileInAFolderThatCannotBeWrittenNamesTheFolder) {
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
    // The target is writable by anyone but its folder is read-only; m_dir is opened to 0755 so an
    // unprivileged user can reach the target.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    const std::string shown = RunBounded([&] {
        // Under root, gid and uid 65534 are set in that order, since setgid would be refused once
        // the uid is no longer root.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("<cannot drop root>");
        if (::access(target.c_str(), W_OK) != 0)
            return std::string("<target not reachable>");
        return save_as(target.string());
    });
    ::chmod(locked.c_str(), 0755);
    // If the dropped user cannot reach the target at all, the case does not apply and is skipped.
    if (shown == "<target not reachable>")
        GTEST_SKIP() << "the test folder is not reachable for an unprivileged user";
    EXPECT_EQ(shown, "Processing cannot be continued.(#2001)\n\n" + target.string() +
                         ":\nthe folder " + locked.string() +
                         "/ cannot be written (Permission denied); save in another folder");
    // The refused save leaves the old contents, and m_dir gains no new entry beside the locked
    // folder.
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"locked"});
}

TEST_F(DocumentTest, DataFilesAboveTheLimitAreRefusedBeforeReading) {
    // The limit is on the file: 24 bytes of fields, then the text.
    const std::size_t atLimit = kMaxDataFileSize - 24;
    for (const std::size_t textSize : {atLimit, atLimit + 1}) {
        SCOPED_TRACE(textSize);
        const fs::path file = m_dir / "big.nsr";
        std::string text = kText;
        text.resize(textSize, 'x');
        {
            CCryptUtil crypt;
            ASSERT_EQ(crypt.CreateDataFile(file.string(), static_cast<uint32_t>(text.size()),
                                           reinterpret_cast<const uint8_t*>(text.data())),
                      1);
        }
        ClearLog();
        CRecordingDoc doc;
        const int rc = doc._LoadFromFile(file.string());
        if (textSize == atLimit) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(doc.m_errors.empty());
            ASSERT_EQ(doc.m_loaded.size(), 1u);
            EXPECT_TRUE(doc.m_loaded[0] == text);
            // The document path is checked only after the movie answers the load with true.
            doc.OnMovieLoadAnswer(true);
            EXPECT_EQ(doc.m_strFilePath, file.string());
        } else {
            EXPECT_EQ(rc, 1);
            ASSERT_EQ(doc.m_errors.size(), 1u);
            // The refusal names the file, gives the 4 MiB limit and hands nothing to the movie.
            EXPECT_EQ(doc.m_errors[0], file.string() +
                                           "\nThis file is too large to be a selection data "
                                           "file (the limit is 4 MiB).\nThe file cannot be used.");
            EXPECT_TRUE(doc.m_loaded.empty());
            EXPECT_EQ(doc.m_strFilePath, "");
            std::vector<LogRecord> log = ReadLog();
            ASSERT_FALSE(log.empty());
            // The first record must be the size check made before the file is read.
            EXPECT_EQ(log[0].call, "file size limit check");
        }
    }
}

TEST_F(DocumentTest, AFifoOfferedAsADataFileDoesNotBlockTheOpen) {
    const fs::path fifo = m_dir / "pipe.nsr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // Run in a child so that an open which waited on the FIFO would show as kHung rather than stop
    // the run.
    const std::string shown = RunBounded([&] {
        CRecordingDoc doc;
        const int rc = doc._LoadFromFile(fifo.string());
        return std::to_string(rc) + (doc.m_loaded.empty() ? "" : " loaded");
    });
    // Exactly "1": the load failed and the movie was handed nothing.
    EXPECT_EQ(shown, "1");
}
