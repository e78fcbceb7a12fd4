// The document workflow without a window: a recording host plays the window, the test plays
// the movie.

#include "data/DocumentWorkflow.h"
#include "app/AppGlobals.h"
#include "data/CryptUtil.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/DataFileText.h"
#include "tests/support/RecordingHost.h"

#include <atomic>
#include <deque>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace movie_contract;
using Host = CRecordingHost;
using K = Host::EKind;
using A = CDocumentHost::EAnswer;

// The test texts share the XML_PARA_VER prefix and differ only in their body, so any compared
// value shows which source it came from; kNew carries multibyte UTF-8 so a save that changes bytes
// would show up.
constexpr const char* kLast = "<s><XML_PARA_VER>1</XML_PARA_VER>last</s>";
constexpr const char* kChanged = "<s><XML_PARA_VER>1</XML_PARA_VER>changed</s>";
constexpr const char* kInFile = "<s><XML_PARA_VER>1</XML_PARA_VER>in the file</s>";
constexpr const char* kOld = "<s><XML_PARA_VER>1</XML_PARA_VER>old</s>";
constexpr const char* kNew = "<s><XML_PARA_VER>1</XML_PARA_VER>new 日本語</s>";
constexpr const char* kOther = "<s><XML_PARA_VER>1</XML_PARA_VER>from file</s>";
// Installed as g_strUrlDownLoad by the table fixture; only the exit-for-update rows expect this
// exact value in host.opened.
constexpr const char* kDownload = "https://downloads.example.com/tarvos-n/setup";

// A document with its recording host. The movie is played by the test: it answers a data
// request with the text given, and takes every text it is given to load.
struct CDocBench {
    // Declared before doc, so by member order the host is fully constructed when doc is built from
    // it.
    Host host;
    CBrennixDoc doc{host};

    // Opens path as the document, as a real Open that the movie took.
    void OpenAsDocument(const std::string& path) {
        // A return of 0 only starts the load; the movie's acceptance is played next, and only then
        // does the path become the document's (compare the refused load in
        // ATextTheMovieRefusesLeavesTheDocumentAsItWas).
        ASSERT_EQ(doc._LoadFromFile(path), 0);
        doc.OnMovieLoadAnswer(true);
        ASSERT_EQ(doc.GetFilePath(), path);
        // Resetting the recorder drops the load and requests made while opening, so the checks
        // count only what the command under test causes; for example, loads.back() would otherwise
        // still be the opened file.
        host = Host{};
    }
    // The movie hands over its data when it was asked for them, and answers a text to load.
    void MovieAnswers(const std::string& data, int requestsBefore) {
        // When the command never asked the movie for its data, nothing is handed over;
        // AnswerWithNothingPending relies on this, because it sends its answer unasked and must
        // not send it twice.
        if (host.dataRequests == requestsBefore)
            return;
        // Counting loads before the answer means the bench accepts a load only when the answer
        // made the document send a file, as in the Open rows, and never answers a load that did
        // not happen.
        const std::size_t loadsBefore = host.loads.size();
        doc.OnFSCommandSwf(data, "");
        if (host.loads.size() > loadsBefore)
            doc.OnMovieLoadAnswer(true);
    }
};

// None sends the movie's answer with no command before it, to see what an unrequested answer does.
enum class Cmd { New, Open, Save, SaveAs, Exit, ExitUpdate, None };

// One expected dialog, in the order shown; Prompt, Save and Open entries also become script
// answers for the recording host, while other kinds such as NoData are only checked as shown.
struct Dlg {
    K kind;
    A answer = A::Yes;                    // to the question
    // std::nullopt plays a file dialog the user cancelled.
    std::optional<std::string> file = {}; // a file dialog's choice (in the case's folder)
    std::string text = {};                // question: part of it; Save dialog: proposed name
};

// Rows are built positionally, so the field order here must match the table; trailing fields
// default, so "NewNoData" gets quits false, newCalls 1, nothing loaded or written and no download
// opened.
struct Case {
    const char* name;
    Cmd command;
    std::string path;   // current file before (in the case's folder), "" untitled
    std::string answer; // what the movie hands over
    std::vector<Dlg> dialogs;
    // Compared only when the case does not quit, as are the fields up to loaded.
    PendingAction pending; // afterwards
    std::string pathAfter;
    std::string lastAfter;
    bool quits = false;
    int newCalls = 0;         // times the movie was told to start anew
    std::string loaded = {};  // text the movie was given to load ("" none)
    // The named file must hold exactly answer; current.nsr named here also exempts it from the
    // untouched check.
    std::string written = {}; // file that must now hold answer ("" none)
    bool opensDownload = false;
};

// Lets gtest print a failing row by its name instead of by the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Each row runs with the global download address set to kDownload and gets the old value back in
// TearDown, so update rows compare against a known address and later tests see the global
// unchanged.
class DocumentStateTable : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        m_saved = g_strUrlDownLoad;
        g_strUrlDownLoad = kDownload;
    }
    void TearDown() override { g_strUrlDownLoad = m_saved; }
    // Maps a case's file name into the case folder but keeps "" as "", so an untitled document's
    // empty path compares equal to In("").
    std::string In(const std::string& name) const {
        return name.empty() ? "" : (m_dir / name).string();
    }

    // m_tmp must stay declared before m_dir, whose initializer reads the temporary folder's path.
    CTempDir m_tmp;
    fs::path m_dir = m_tmp.Path();
    std::string m_saved;
};

} // namespace

// Every command against every kind of movie answer and every answer of the user.
TEST_P(DocumentStateTable, Row) {
    const Case& c = GetParam();
    // Both files are rewritten for every row, so each starts with other.nsr holding kOther and
    // current.nsr holding kOld, which the end of the test relies on.
    ASSERT_TRUE(write_plain(In("other.nsr"), kOther));
    ASSERT_TRUE(write_plain(In("current.nsr"), kOld));
    CDocBench b;
    // An empty path leaves the document untitled, as a fresh bench is.
    if (!c.path.empty())
        b.OpenAsDocument(In(c.path));
    // Only dialogs that return an answer are scripted; file choices are moved into the case folder
    // so the written and opened paths match In().
    for (const Dlg& d : c.dialogs)
        if (d.kind == K::Prompt || d.kind == K::Save || d.kind == K::Open)
            b.host.script.push_back(
                {d.kind, d.answer, d.file ? std::optional(In(*d.file)) : std::nullopt});

    // Taken before the command so MovieAnswers can tell whether this command asked the movie for
    // its data.
    const int before = b.host.dataRequests;
    switch (c.command) {
    case Cmd::New:
        b.doc._RequestNew();
        break;
    case Cmd::Open:
        b.doc._RequestOpen();
        break;
    case Cmd::Save:
        b.doc._RequestSave();
        break;
    case Cmd::SaveAs:
        b.doc._RequestSaveAs();
        break;
    case Cmd::Exit:
        b.doc._RequestExit(false);
        break;
    case Cmd::ExitUpdate:
        b.doc._RequestExit(true);
        break;
    case Cmd::None:
        // Delivers the answer directly; MovieAnswers below then sees no new request and adds
        // nothing.
        b.doc.OnFSCommandSwf(c.answer, "");
        break;
    }
    b.MovieAnswers(c.answer, before);

    // A scripted answer left over means a dialog the case expected never appeared.
    EXPECT_TRUE(b.host.script.empty()) << "dialogs not shown";
    EXPECT_EQ(b.host.unexpected, 0);
    // Asserted, not expected, so the loop below can index shown without running past its end.
    ASSERT_EQ(b.host.shown.size(), c.dialogs.size());
    for (std::size_t i = 0; i < c.dialogs.size(); ++i) {
        const Dlg& d = c.dialogs[i];
        const Host::CShown& seen = b.host.shown[i];
        EXPECT_EQ(seen.kind, d.kind) << i;
        if (d.kind == K::Prompt) {
            EXPECT_NE(seen.text.find(d.text), std::string::npos) << seen.text;
        }
        if (d.kind == K::Save) {
            // The Save dialog proposes "untitled.nsr" for an untitled document and the current
            // full path otherwise; SaveAsProposesTheCurrentPath thus expects In("current.nsr").
            EXPECT_EQ(seen.text, c.path.empty() ? "untitled.nsr" : In(c.path));
        }
    }

    EXPECT_EQ(b.host.quit, c.quits);
    // Only the rows with opensDownload open anything, and then exactly the one download address.
    EXPECT_EQ(b.host.opened,
              c.opensDownload ? std::vector<std::string>{kDownload} : std::vector<std::string>{});
    if (!c.written.empty()) {
        EXPECT_EQ(read_plain(In(c.written)), c.answer);
    }
    // The files the case did not write are untouched.
    EXPECT_EQ(read_plain(In("other.nsr")), kOther);
    // current.nsr may differ only when the row itself wrote there, as the Save rows that write in
    // place do.
    if (c.written != "current.nsr") {
        EXPECT_EQ(read_plain(In("current.nsr")), kOld);
    }
    // After a quit the document's state is not compared, which is why the quitting rows leave the
    // later fields empty.
    if (c.quits)
        return;
    EXPECT_EQ(b.doc.GetPendingAction(), c.pending);
    EXPECT_EQ(b.doc.GetFilePath(), In(c.pathAfter));
    EXPECT_EQ(b.doc.GetLastData(), c.lastAfter);
    EXPECT_EQ(b.host.newCalls, c.newCalls);
    // Only the last load counts; "" stands for no load at all.
    EXPECT_EQ(b.host.loads.empty() ? "" : b.host.loads.back(), c.loaded);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, DocumentStateTable, ::testing::Values(
    // New: a new selection is untitled, even when the movie had nothing to hand over.
    Case{"NewNoData", Cmd::New, "current.nsr", "", {}, PENDING_NONE, "", "", false, 1},
    Case{"NewUnchanged", Cmd::New, "current.nsr", kOld, {}, PENDING_NONE, "", "", false, 1},
    Case{"NewChangedYes", Cmd::New, "", kNew,
         {{K::Prompt, A::Yes, {}, "untitled.nsr"}, {K::Save, A::Yes, "saved.nsr"}},
         PENDING_NONE, "", "", false, 1, "", "saved.nsr"},
    Case{"NewChangedNo", Cmd::New, "current.nsr", kNew, {{K::Prompt, A::No}},
         PENDING_NONE, "", "", false, 1},
    Case{"NewChangedCancel", Cmd::New, "current.nsr", kNew, {{K::Prompt, A::Cancel}},
         PENDING_NONE, "current.nsr", kOld},
    Case{"NewChangedYesSaveCancelled", Cmd::New, "current.nsr", kNew,
         {{K::Prompt, A::Yes}, {K::Save, A::Yes, std::nullopt}}, PENDING_NONE, "current.nsr", kOld},
    // Open
    Case{"OpenNoData", Cmd::Open, "", "", {{K::Open, A::Yes, "other.nsr"}},
         PENDING_NONE, "other.nsr", kOther, false, 0, kOther},
    Case{"OpenUnchanged", Cmd::Open, "current.nsr", kOld, {{K::Open, A::Yes, "other.nsr"}},
         PENDING_OPEN, "other.nsr", kOther, false, 0, kOther},
    Case{"OpenChangedYes", Cmd::Open, "current.nsr", kNew,
         {{K::Prompt, A::Yes, {}, "current.nsr"}, {K::Save, A::Yes, "saved.nsr"},
          {K::Open, A::Yes, "other.nsr"}},
         PENDING_OPEN, "other.nsr", kOther, false, 0, kOther, "saved.nsr"},
    Case{"OpenChangedNoThenCancel", Cmd::Open, "current.nsr", kNew,
         {{K::Prompt, A::No}, {K::Open, A::Yes, std::nullopt}}, PENDING_OPEN, "current.nsr", kOld},
    Case{"OpenChangedCancel", Cmd::Open, "current.nsr", kNew, {{K::Prompt, A::Cancel}},
         PENDING_NONE, "current.nsr", kOld},
    // Save and Save As
    Case{"SaveNoData", Cmd::Save, "current.nsr", "", {{K::NoData}}, PENDING_NONE, "current.nsr", kOld},
    Case{"SaveUntitledAsksForAName", Cmd::Save, "", kNew, {{K::Save, A::Yes, "saved.nsr"}},
         PENDING_SAVE, "saved.nsr", kNew, false, 0, "", "saved.nsr"},
    Case{"SaveAfterOpenWritesAtOnce", Cmd::Save, "current.nsr", kNew, {},
         PENDING_SAVE, "current.nsr", kNew, false, 0, "", "current.nsr"},
    Case{"SaveUnchangedStillWrites", Cmd::Save, "current.nsr", kOld, {},
         PENDING_SAVE, "current.nsr", kOld, false, 0, "", "current.nsr"},
    Case{"SaveAsProposesTheCurrentPath", Cmd::SaveAs, "current.nsr", kNew,
         {{K::Save, A::Yes, "saved.nsr"}}, PENDING_SAVE, "saved.nsr", kNew, false, 0, "", "saved.nsr"},
    Case{"SaveAsCancelled", Cmd::SaveAs, "current.nsr", kNew, {{K::Save, A::Yes, std::nullopt}},
         PENDING_NONE, "current.nsr", kOld},
    // Exit
    Case{"ExitNoData", Cmd::Exit, "current.nsr", "", {}, PENDING_NONE, "", "", true},
    Case{"ExitUnchanged", Cmd::Exit, "current.nsr", kOld, {}, PENDING_NONE, "", "", true},
    Case{"ExitChangedYes", Cmd::Exit, "current.nsr", kNew,
         {{K::Prompt, A::Yes}, {K::Save, A::Yes, "saved.nsr"}},
         PENDING_NONE, "", "", true, 0, "", "saved.nsr"},
    Case{"ExitChangedNo", Cmd::Exit, "current.nsr", kNew, {{K::Prompt, A::No}},
         PENDING_NONE, "", "", true},
    Case{"ExitChangedCancel", Cmd::Exit, "current.nsr", kNew, {{K::Prompt, A::Cancel}},
         PENDING_NONE, "current.nsr", kOld},
    Case{"ExitChangedYesThenSaveCancelled", Cmd::Exit, "", kNew,
         {{K::Prompt, A::Yes, {}, "untitled.nsr"}, {K::Save, A::Yes, std::nullopt}},
         PENDING_NONE, "", ""},
    // Exit for an update
    Case{"UpdateNoData", Cmd::ExitUpdate, "", "", {}, PENDING_NONE, "", "", true, 0, "", "", true},
    Case{"UpdateChangedYes", Cmd::ExitUpdate, "current.nsr", kNew,
         {{K::Prompt, A::Yes}, {K::Save, A::Yes, "saved.nsr"}},
         PENDING_NONE, "", "", true, 0, "", "saved.nsr", true},
    Case{"UpdateChangedNo", Cmd::ExitUpdate, "current.nsr", kNew, {{K::Prompt, A::No}},
         PENDING_NONE, "", "", true, 0, "", "", true},
    Case{"UpdateChangedCancel", Cmd::ExitUpdate, "current.nsr", kNew, {{K::Prompt, A::Cancel}},
         PENDING_NONE, "current.nsr", kOld},
    // Nothing pending
    Case{"AnswerWithNothingPending", Cmd::None, "current.nsr", kNew, {},
         PENDING_NONE, "current.nsr", kOld}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

namespace {

// Every test here starts with dropped.nsr holding kInFile as m_file and last.nsr holding kLast,
// both written with write_plain in the temporary folder.
class DocumentWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = (m_dir / "dropped.nsr").string();
        ASSERT_TRUE(write_plain(m_file, kInFile));
        ASSERT_TRUE(write_plain((m_dir / "last.nsr").string(), kLast));
    }
    CTempDir m_tmp;
    fs::path m_dir = m_tmp.Path();
    std::string m_file;
};

} // namespace

TEST_F(DocumentWorkflowTest, OpeningAGivenFileAsksAboutChangesFirstAndNeedsNoDialog) {
    struct Case {
        const char* name;
        const char* movieData;
        std::vector<A> answers;
        int questions;
        bool opened;
    };
    // Unchanged means equal to kLast, the text last opened; an empty answer also asks nothing,
    // while changed data asks once and Cancel stops the open.
    const Case cases[] = {
        {"unchanged data: no question", kLast, {}, 0, true},
        {"no data in the movie: no question", "", {}, 0, true},
        {"changed, No: opened without saving", kChanged, {A::No}, 1, true},
        {"changed, Cancel: nothing opened", kChanged, {A::Cancel}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocBench b;
        b.OpenAsDocument((m_dir / "last.nsr").string());
        for (A a : c.answers)
            b.host.script.push_back({K::Prompt, a});
        // The given file sets PENDING_OPEN and asks the movie for its data once, before any answer
        // arrives.
        b.doc._RequestOpenFile(m_file);
        EXPECT_EQ(b.doc.GetPendingAction(), PENDING_OPEN);
        EXPECT_EQ(b.host.dataRequests, 1);
        // The count was reset to 0 by OpenAsDocument and is 1 now, so the bench always hands the
        // data over here.
        b.MovieAnswers(c.movieData, 0);
        EXPECT_EQ(b.host.Count(K::Prompt), c.questions);
        // A given file needs no Open dialog, whatever the answer to the question.
        EXPECT_EQ(b.host.Count(K::Open), 0);
        EXPECT_TRUE(b.host.Errors().empty());
        EXPECT_EQ(b.host.loads.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(b.host.loads[0], kInFile);
            EXPECT_EQ(b.doc.GetFilePath(), m_file);
            EXPECT_EQ(b.doc.GetLastData(), kInFile);
        } else {
            // Cancel clears the pending open and keeps the document's last data as it was.
            EXPECT_EQ(b.doc.GetPendingAction(), PENDING_NONE);
            EXPECT_EQ(b.doc.GetLastData(), kLast);
        }
    }
}

// A later request replaces the pending given file: the movie's unchanged answer then leads to the
// Open dialog, and m_file is never loaded.
TEST_F(DocumentWorkflowTest, AnyOtherRequestForgetsTheGivenFile) {
    CDocBench b;
    b.OpenAsDocument((m_dir / "last.nsr").string());
    b.doc._RequestOpenFile(m_file);
    b.doc._RequestOpen(); // File > Open given before the movie answered
    b.doc.OnFSCommandSwf(kLast, "");
    EXPECT_EQ(b.host.Count(K::Open), 1);
    EXPECT_TRUE(b.host.loads.empty());
}

// A text the movie refuses, or one it never answers for, does not become the document: the
// previous file stays, and a later Save goes there without a dialog.
TEST_F(DocumentWorkflowTest, ATextTheMovieRefusesLeavesTheDocumentAsItWas) {
    CDocBench b;
    const std::string last = (m_dir / "last.nsr").string();
    b.OpenAsDocument(last);
    // The second load is started but not yet accepted, so the document is still last.nsr.
    ASSERT_EQ(b.doc._LoadFromFile(m_file), 0);
    EXPECT_TRUE(b.doc.IsLoadPending());
    // Refusing drops the pending load and keeps the earlier path and data.
    b.doc.OnMovieLoadAnswer(false);
    EXPECT_FALSE(b.doc.IsLoadPending());
    EXPECT_EQ(b.doc.GetFilePath(), last);
    EXPECT_EQ(b.doc.GetLastData(), kLast);
    b.doc.OnMovieLoadAnswer(true); // a late answer nobody waits for changes nothing
    EXPECT_EQ(b.doc.GetFilePath(), last);

    // The save goes to last.nsr without any dialog and leaves the refused file as it was.
    b.doc._RequestSave();
    b.MovieAnswers(kChanged, 0);
    EXPECT_TRUE(b.host.shown.empty());
    EXPECT_EQ(read_plain(last), kChanged);
    EXPECT_EQ(read_plain(m_file), kInFile);
}

// The global is swapped for a path that is not a web address; the update exit must still quit, but
// must open nothing.
TEST_F(DocumentWorkflowTest, ADownloadAddressThatIsNotAWebAddressIsNotOpened) {
    const std::string saved = g_strUrlDownLoad;
    g_strUrlDownLoad = "/usr/bin/xterm";
    CDocBench b;
    b.doc._RequestExit(true);
    b.MovieAnswers("", 0);
    // Restored right after the workflow so the tests that follow see the original address.
    g_strUrlDownLoad = saved;
    EXPECT_TRUE(b.host.quit);
    EXPECT_TRUE(b.host.opened.empty());
}

// Open says why a file cannot be used; only a file that really is damaged is called damaged.
TEST_F(DocumentWorkflowTest, OpenSaysWhyAFileCannotBeUsed) {
    // Both the foreign file and the flipped one must get this text; every other case has its own
    // reason.
    const std::string damagedText =
        "The contents of this file are damaged or corrupted.\nThe file cannot be used.";
    const std::string foreign = (m_dir / "notes.nsr").string();
    // A plain text file without the data file's layout.
    std::ofstream(foreign) << "not a data file";
    const std::string flipped = (m_dir / "flipped.nsr").string();
    {
        // Flipping the lowest bit of the last byte keeps a file that otherwise reads as a data
        // file; it is the one case whose expected result is 4 instead of 1.
        datatest::Bytes bytes = datatest::ReadBytes(m_file);
        bytes.back() ^= 1;
        datatest::WriteBytes(flipped, bytes);
    }
    const std::string secret = (m_dir / "secret.nsr").string();
    ASSERT_TRUE(write_plain(secret, kInFile));
    // The file can be read only by its owner, while the folder can be entered by anyone, so the
    // other user reaches the file and is refused by the file's own mode.
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    const fs::path fifo = m_dir / "pipe.nsr";
    // Opening a FIFO for reading would wait for a writer; the expected answer is the
    // folder-or-device message, not a hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A 300-character name component is longer than the 255-byte limit common to Linux file
    // systems, so the name itself is refused.
    const std::string tooLong = (m_dir / std::string(300, 'n')).string() + ".nsr";
    const struct {
        const char* name;
        std::string path;
        bool asOtherUser; // root reads everything: the case runs as "nobody"
        int result;
        std::string text; // after the path and a line break
    } cases[] = {
        {"missing", (m_dir / "gone.nsr").string(), false, 1,
         "File not found.\nCheck the file name and try again."},
        {"missing folder", (m_dir / "gone" / "x.nsr").string(), false, 1,
         "File not found.\nCheck the file name and try again."},
        {"no read permission", secret, true, 1, "You do not have permission to read this file."},
        {"a folder", m_dir.string(), false, 1,
         "This is a folder or a device, not a file.\nThe file cannot be used."},
        {"a FIFO", fifo.string(), false, 1,
         "This is a folder or a device, not a file.\nThe file cannot be used."},
        {"an endless device", "/dev/zero", false, 1,
         "This is a folder or a device, not a file.\nThe file cannot be used."},
        {"a name too long", tooLong, false, 1,
         "The file name is too long.\nThe file cannot be opened."},
        {"another kind of file", foreign, false, 1, damagedText},
        {"a flipped byte", flipped, false, 4, damagedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in a bounded child process, so the user switch stays in the child and a
        // blocking open ends only its own case.
        const std::string said = testsupport::RunBounded([&] {
            // setgid must come first, since once setuid drops root the process may no longer
            // change its group.
            if (c.asOtherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return std::string("<cannot drop root>");
            CDocBench b;
            const int rc = b.doc._LoadFromFile(c.path);
            const std::vector<std::string> errors = b.host.Errors();
            // Everything is folded into one "rc|message|path|loads" string so one comparison shows
            // all; a missing file yields "1|<path>\nFile not found...||0", with no document path
            // and no load.
            return std::to_string(rc) + "|" + (errors.size() == 1 ? errors[0] : "<not one box>") +
                   "|" + b.doc.GetFilePath() + "|" + std::to_string(b.host.loads.size());
        });
        EXPECT_EQ(said,
                  std::to_string(c.result) + "|" + PathForDisplay(c.path) + "\n" + c.text + "||0");
    }
}

// A file another program rewrites while it is read is not called damaged.
TEST_F(DocumentWorkflowTest, AFileRewrittenWhileReadIsNotCalledDamaged) {
    // Large, so that a read takes long enough for the writer to come between; every version
    // written is damaged, so only the rewriting can tell the reader anything else.
    const std::string path = (m_dir / "busy.nsr").string();
    // 3 << 20 is 3 MiB of 'x' after kInFile, large enough that a read takes time.
    std::string text(std::size_t{3} << 20, 'x');
    text.insert(0, kInFile);
    ASSERT_TRUE(write_plain(path, text));
    // Flipping the last byte makes the file damaged before the writer starts.
    datatest::Bytes bytes = datatest::ReadBytes(path);
    bytes.back() ^= 1;
    datatest::WriteBytes(path, bytes);
    std::atomic<bool> stop{false};
    // The writer rewrites the second half with the same bytes and sets both times to tick seconds
    // on every pass, so the content never changes but its times do; only a read that sees that
    // change can report anything other than damaged.
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        for (long tick = 1; !stop && fd >= 0; ++tick) {
            const std::size_t half = bytes.size() / 2;
            (void)::pwrite(fd, bytes.data() + half, bytes.size() - half, static_cast<off_t>(half));
            // tick grows each pass, so consecutive passes leave different times; the first pass
            // sets 1 second.
            const struct timespec times[2] = {{tick, 0}, {tick, 0}};
            ::futimens(fd, times);
        }
        if (fd >= 0)
            ::close(fd);
    });
    const std::string changed = PathForDisplay(path) + "\n" + CBrennixDoc::kChangedWhileReadText;
    const std::string damaged = PathForDisplay(path) + "\n" + CBrennixDoc::kDamagedText;
    int seenChanged = 0, other = 0;
    // Stops at the first changed-while-read report or after 2000 attempts; every other attempt
    // must be the plain damaged report.
    for (int attempt = 0; attempt < 2000 && seenChanged == 0; ++attempt) {
        CDocBench b;
        b.doc._LoadFromFile(path);
        const std::vector<std::string> errors = b.host.Errors();
        if (errors.size() == 1 && errors[0] == changed)
            ++seenChanged;
        else if (errors.size() != 1 || errors[0] != damaged)
            ++other;
    }
    // The writer is stopped and joined before the checks, so its file descriptor is closed whether
    // or not the checks pass.
    stop = true;
    writer.join();
    EXPECT_EQ(seenChanged, 1) << "a read overlapping the writer was never told apart";
    EXPECT_EQ(other, 0);
}

// A name that is not UTF-8 is shown escaped, never as an empty text, and a very long one is
// shortened in the middle, in every box the document shows.
TEST_F(DocumentWorkflowTest, NamesInMessagesAreReadableAndFitTheScreen) {
    // The name holds a lone byte that is not valid UTF-8; the question must show it as the escape
    // text \xE9.
    const std::string latin1 = (m_dir / "caf\xE9.nsr").string();
    ASSERT_TRUE(write_plain(latin1, kLast));
    // A 10,000-character component under the root; the file cannot exist, so the load fails with a
    // message naming the path.
    const std::string longMissing = "/" + std::string(10000, 'x') + "/gone.nsr";
    {
        SCOPED_TRACE("the save question for a document whose name is not UTF-8");
        CDocBench b;
        b.OpenAsDocument(latin1);
        // An exit with changed data asks the save question, which names the document's file.
        b.doc._RequestExit(false);
        b.MovieAnswers(kChanged, 0);
        ASSERT_EQ(b.host.Count(K::Prompt), 1);
        const std::string& prompt = b.host.shown[0].text;
        EXPECT_NE(prompt.find("caf\\xE9.nsr file has changed"), std::string::npos) << prompt;
    }
    const struct {
        const char* name;
        std::string path;
        std::string shownName;
    } cases[] = {
        {"not UTF-8", (m_dir / "gone\xFF.nsr").string(), "gone\\xFF.nsr"},
        {"10,000 characters", longMissing, "/gone.nsr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDocBench b;
        EXPECT_EQ(b.doc._LoadFromFile(c.path), 1);
        ASSERT_EQ(b.host.Errors().size(), 1u);
        const std::string box = b.host.Errors()[0];
        const std::string firstLine = box.substr(0, box.find('\n'));
        // Shortening in the middle keeps the end, so the file's own name stays visible on a line
        // of at most 400 bytes.
        EXPECT_TRUE(firstLine.ends_with(c.shownName)) << firstLine;
        EXPECT_LE(firstLine.size(), 400u) << "a line a message box can show";
        // Escaping a valid UTF-8 text returns it unchanged, so equality proves the whole box is
        // valid UTF-8.
        EXPECT_EQ(EscapeInvalidUtf8(box), box) << "the box's text is valid UTF-8";
    }
}

// Before a save over the document's own file: if another program has changed it since it was
// opened or saved here, the user is asked, and No leaves the other program's file alone.
TEST_F(DocumentWorkflowTest, ASaveOverAFileChangedOnDiskAsksFirst) {
    // TouchedInPlace keeps the content and changes only the modification time; OwnSaveBefore
    // changes the file through the document itself.
    enum class Change { None, Replaced, Removed, TouchedInPlace, OwnSaveBefore };
    const struct {
        const char* name;
        Change change;
        std::optional<A> answer; // to the question; none: no question expected
        bool written;
    } cases[] = {
        {"unchanged: no question", Change::None, std::nullopt, true},
        {"replaced by another program, Yes", Change::Replaced, A::Yes, true},
        {"replaced by another program, No", Change::Replaced, A::No, false},
        {"removed, Yes", Change::Removed, A::Yes, true},
        {"rewritten in place, No", Change::TouchedInPlace, A::No, false},
        {"our own earlier save: no question", Change::OwnSaveBefore, std::nullopt, true},
    };
    const std::string path = (m_dir / "shared.nsr").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared file is rewritten for every case so each opens the same kLast.
        ASSERT_TRUE(write_plain(path, kLast));
        CDocBench b;
        b.OpenAsDocument(path);
        switch (c.change) {
        case Change::None:
            break;
        case Change::Replaced:
            ASSERT_TRUE(write_plain(path, kOther));
            break;
        case Change::Removed:
            fs::remove(path);
            break;
        case Change::TouchedInPlace: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // The access time is left alone (UTIME_OMIT) and only the modification time is moved
            // to a fixed later value, so the content still equals kLast.
            const struct timespec later[2] = {{UTIME_OMIT, UTIME_OMIT}, {2000000000, 0}};
            ASSERT_EQ(::futimens(fd, later), 0);
            ::close(fd);
            break;
        }
        // The document's own save changes the file; the following save must not count it as
        // another program's change, and the host is reset so the counts below see only the second
        // save.
        case Change::OwnSaveBefore:
            b.doc._RequestSave();
            b.MovieAnswers(kOld, 0);
            ASSERT_EQ(read_plain(path), kOld);
            b.host = Host{};
            break;
        }
        const std::string before = fs::exists(path) ? read_plain(path) : "<none>";
        // A Replace answer is scripted only when the question is expected; cases without one must
        // show no Replace dialog at all.
        if (c.answer)
            b.host.script.push_back({K::Replace, *c.answer});
        b.doc._RequestSave();
        b.MovieAnswers(kChanged, 0);
        EXPECT_EQ(b.host.Count(K::Replace), c.answer ? 1 : 0);
        if (c.answer) {
            // The question is the first and only dialog, so it is shown[0].
            EXPECT_EQ(b.host.shown[0].text,
                      PathForDisplay(path) + "\n" + CBrennixDoc::kChangedOnDiskText);
        }
        EXPECT_TRUE(b.host.Errors().empty());
        EXPECT_EQ(b.host.unexpected, 0);
        EXPECT_EQ(read_plain(path), c.written ? kChanged : before);
        // When No leaves the file alone, the document also keeps kLast as its last data.
        EXPECT_EQ(b.doc.GetLastData(), c.written ? kChanged : kLast);
        if (!c.written) {
            EXPECT_EQ(b.doc.GetPendingAction(), PENDING_NONE);
        }
        // A second save right after one that went through asks nothing.
        if (c.written) {
            // A fresh host so the count below sees only the second save.
            b.host = Host{};
            b.doc._RequestSave();
            b.MovieAnswers(kNew, 0);
            EXPECT_EQ(b.host.Count(K::Replace), 0);
            EXPECT_EQ(read_plain(path), kNew);
        }
    }
}

// The ending counts in any letter case, but needs a name before ".nsr" and no trailing slash; the
// empty path is no data file.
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

namespace {

using namespace datatest;
using testsupport::kHung;
using testsupport::RunBounded;

// Saves kInFile as strTarget through Save As; what the user was shown ("" none).
std::string save_as_text(const std::string& strTarget) {
    // Runs a Save As to strTarget with kInFile as the movie's data.
    CDocBench b;
    b.host.script.push_back({K::Save, A::Yes, strTarget});
    b.doc._RequestSaveAs();
    b.MovieAnswers(kInFile, 0);
    const std::vector<std::string> errors = b.host.Errors();
    // Success is no error box and the document now named strTarget; otherwise the last box is
    // returned, or a marker when the save failed silently.
    if (errors.empty() && b.doc.GetFilePath() == strTarget)
        return "";
    return errors.empty() ? "<failed without a message>" : errors.back();
}

using DocumentFileTest = datatest::CDataTest;

} // namespace

TEST_F(DocumentFileTest, SaveTargetsThatHoldNoFileAreRefusedAtOnceWithTheReason) {
    const fs::path fifo = m_dir / "pipe.nsr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // Every refusal here begins with this coded line and a blank line, followed by the target, a
    // colon and the reason.
    const std::string coded = "Processing cannot be continued.(#2001)\n\n";
    const std::string notRegular = "not a regular file but a folder, a pipe, a device or a socket";
    for (const std::string& target : {fifo.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        ClearLog();
        // A child process, so that a save that blocks on the pipe ends the case, not the run.
        const std::string shown = RunBounded([&] { return save_as_text(target); });
        // kHung would mean the child was cut off because the save blocked.
        ASSERT_NE(shown, kHung) << "the save blocked";
        EXPECT_EQ(shown, coded + target + ":\n" + notRegular);
        bool logged = false;
        // The refusal must also be logged from CCryptUtil::CreateDataFile with the coded message.
        for (const LogRecord& r : ReadLog())
            logged = logged || (r.call == "CryptUtil.CreateDataFile()" &&
                                r.message == "Processing cannot be continued.(#2001)");
        EXPECT_TRUE(logged);
    }
    // The FIFO must still be a FIFO, not replaced by a regular file of the same name.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(DocumentFileTest, AWritableFileInAFolderThatCannotBeWrittenNamesTheFolder) {
    // The folder's mode binds everyone but root; as root the save runs as "nobody".
    const fs::path locked = m_dir / "locked";
    const fs::path target = locked / "doc.nsr";
    fs::create_directory(locked);
    {
        // CreateDataFile writes the 3 bytes "old" and returns 1 when the file was written.
        CCryptUtil crypt;
        ASSERT_EQ(crypt.CreateDataFile(target.string(), 3, reinterpret_cast<const uint8_t*>("old")),
                  1);
    }
    const Bytes before = ReadBytes(target);
    // The file stays writable by anyone while its folder allows only reading and entering, so a
    // save that needs a new entry in the folder fails even though the file itself could be
    // written.
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    const std::string shown = RunBounded([&] {
        // Only root drops to the other user; an ordinary user is already bound by the folder's
        // mode.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("<cannot drop root>");
        // The case is skipped when the other user cannot reach the file at all, since then the
        // folder is not what stops the save.
        if (::access(target.c_str(), W_OK) != 0)
            return std::string("<target not reachable>");
        return save_as_text(target.string());
    });
    ::chmod(locked.c_str(), 0755);
    if (shown == "<target not reachable>")
        GTEST_SKIP() << "the test folder is not reachable for an unprivileged user";
    // The message names the folder with a trailing slash and the system's reason text.
    EXPECT_EQ(shown, "Processing cannot be continued.(#2001)\n\n" + target.string() +
                         ":\nthe folder " + locked.string() +
                         "/ cannot be written (Permission denied); save in another folder");
    // The refused save must leave the old file's bytes as they were and add nothing beside the
    // folder.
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
        // Padding with 'x' after kInFile keeps the text starting as a data text.
        text.resize(textSize, 'x');
        {
            CCryptUtil crypt;
            ASSERT_EQ(crypt.CreateDataFile(file.string(), static_cast<uint32_t>(text.size()),
                                           reinterpret_cast<const uint8_t*>(text.data())),
                      1);
        }
        ClearLog();
        CDocBench b;
        const int rc = b.doc._LoadFromFile(file.string());
        if (textSize == atLimit) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(b.host.Errors().empty());
            ASSERT_EQ(b.host.loads.size(), 1u);
            // Compared with == inside EXPECT_TRUE so a failure does not print megabytes of text.
            EXPECT_TRUE(b.host.loads[0] == text);
            b.doc.OnMovieLoadAnswer(true);
            EXPECT_EQ(b.doc.GetFilePath(), file.string());
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(b.host.Errors(),
                      std::vector<std::string>{file.string() +
                                               "\nThis file is too large to be a selection data "
                                               "file (the limit is 4 MiB).\nThe file cannot be "
                                               "used."});
            EXPECT_TRUE(b.host.loads.empty());
            EXPECT_EQ(b.doc.GetFilePath(), "");
            std::vector<LogRecord> log = ReadLog();
            ASSERT_FALSE(log.empty());
            // The size check is the first log record, so the file is refused before its contents
            // are read.
            EXPECT_EQ(log[0].call, "file size limit check");
        }
    }
}

TEST_F(DocumentFileTest, AFifoOfferedAsADataFileDoesNotBlockTheOpen) {
    const fs::path fifo = m_dir / "pipe.nsr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // In a bounded child, so an open that waits on the FIFO ends this test rather than the run.
    const std::string shown = RunBounded([&] {
        CDocBench b;
        const int rc = b.doc._LoadFromFile(fifo.string());
        return std::to_string(rc) + (b.host.loads.empty() ? "" : " loaded");
    });
    // "1" means the open failed promptly and nothing was sent to the movie.
    EXPECT_EQ(shown, "1");
}
