// The document's commands through the real window and web view: the scripted test movie
// answers the data request with a text the case chooses, and the message boxes and file
// dialogs are answered by script. The whole state table runs without a window in the core
// tests; the rows here check that menu, toolbar, close, boxes and dialogs are wired to it.

#include "tests/support/DataFileText.h"
#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "data/CryptUtil.h"

#include <sys/stat.h>
#include <wx/dnd.h>
#include <wx/webview.h>

namespace {

constexpr int kExit = -1;       // closing the window
constexpr int kExitUpdate = -2; // accepting a newer release
constexpr int kNone = -3;       // an answer that arrives with nothing pending
constexpr const char* kOld = "<s><XML_PARA_VER>1</XML_PARA_VER>old</s>";
constexpr const char* kNew = "<s><XML_PARA_VER>1</XML_PARA_VER>new 日本語</s>";
constexpr const char* kOther = "<s><XML_PARA_VER>1</XML_PARA_VER>from file</s>";
constexpr const char* kDownload = "https://downloads.example.com/tarvos-n/setup";

enum class Kind { Prompt, Save, Open, Box };
struct Dlg {
    Kind kind;
    int answer = wxID_OK;  // button or file-dialog result
    std::string file = {}; // chosen file (in the case's folder)
    std::string text = {}; // expected text (prompt: part of it; box: all of it)
};

struct Case {
    const char* name;
    int command;        // menu command, or kExit / kExitUpdate / kNone
    std::string path;   // current file before (in the case's folder), "" untitled
    std::string last;   // last opened or saved text before
    std::string answer; // what the movie hands over
    std::vector<Dlg> dialogs;
    PendingAction pending; // afterwards
    std::string pathAfter;
    std::string lastAfter;
    bool quits = false;
    int newCalls = 0;         // times the movie was told to start anew
    std::string loaded = {};  // text the movie was given to load ("" none)
    std::string written = {}; // file that must now hold answer ("" none)
    bool opensDownload = false;
};

// The case's name, not its bytes, in the test's listing.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Drops files on the window as the window system does.
bool drop_on(wxWindow* pWindow, const std::vector<std::string>& paths) {
    wxArrayString files;
    for (const std::string& path : paths)
        files.push_back(wxString::FromUTF8(path));
    auto* target = dynamic_cast<wxFileDropTarget*>(pWindow->GetDropTarget());
    return target && target->OnDropFiles(0, 0, files);
}

class WorkflowWindowTest : public CMainWindowTest, public ::testing::WithParamInterface<Case> {
protected:
    std::string In(const std::string& name) { return name.empty() ? "" : (m_dir / name).string(); }

    // Starts a ready window whose document is path ("" untitled), opened for real.
    void StartWith(const std::string& path) {
        Start();
        MakeReady();
        if (!path.empty())
            OpenAsDocument(In(path));
    }

    // Gives the command and waits until the movie's answer has been handled.
    void Give(int command) {
        const int before = m_nMovieAnswers;
        if (command == kExit)
            m_dlg->Close();
        else if (command == kExitUpdate)
            Doc()._RequestExit(true);
        else if (command == kNone)
            m_dlg->GetPlayer().SetVariable("_level0.LoadSave.exFunc.nSave", "1");
        else {
            wxCommandEvent event(wxEVT_MENU, WxCommandId(command));
            m_dlg->ProcessWindowEvent(event);
        }
        ASSERT_TRUE(PumpUntil([&] { return Closed() || m_nMovieAnswers > before; }));
        // A text handed to the movie: until it has answered.
        ASSERT_TRUE(PumpUntil([&] { return Closed() || !Doc().IsLoadPending(); }));
    }
};

} // namespace

TEST_P(WorkflowWindowTest, StateTable) {
    const Case& c = GetParam();
    ASSERT_TRUE(write_plain(In("other.nsr"), kOther));
    ASSERT_TRUE(write_plain(In("current.nsr"), kOld));
    g_strUrlDownLoad = kDownload;
    StartWith(c.path);
    ASSERT_EQ(Doc().GetLastData(), c.last);
    SetVar("test.answer", c.answer);

    CDialogScript script;
    std::vector<std::string> texts(c.dialogs.size());
    std::vector<CDialogScript::FileSeen> seen(c.dialogs.size());
    for (std::size_t i = 0; i < c.dialogs.size(); ++i) {
        const Dlg& d = c.dialogs[i];
        if (d.kind == Kind::Prompt || d.kind == Kind::Box) {
            script.Add(CDialogScript::Message(d.answer, &texts[i]));
        } else {
            script.Add(CDialogScript::File(In(d.file), d.answer, &seen[i]));
        }
    }
    Give(c.command);

    EXPECT_EQ(script.Left(), 0u) << "dialogs not shown";
    for (const auto& what : script.Unexpected())
        ADD_FAILURE() << "unexpected dialog: " << what;
    for (std::size_t i = 0; i < c.dialogs.size(); ++i) {
        const Dlg& d = c.dialogs[i];
        if (d.kind == Kind::Prompt) {
            EXPECT_NE(texts[i].find(d.text), std::string::npos) << texts[i];
        }
        if (d.kind == Kind::Box) {
            EXPECT_EQ(texts[i], d.text);
        }
        if (d.kind == Kind::Save) {
            EXPECT_TRUE(seen[i].bSave);
            EXPECT_TRUE(seen[i].bOverwritePrompt);
            EXPECT_EQ(seen[i].strName, c.path.empty() ? "untitled.nsr" : c.path);
            EXPECT_EQ(seen[i].strWildcard,
                      "TARVOS-N series Model Selection System Data(*.nsr)|*.nsr");
        }
        if (d.kind == Kind::Open) {
            EXPECT_FALSE(seen[i].bSave);
            EXPECT_EQ(seen[i].strWildcard,
                      "TARVOS-N series Model Selection System Data(*.nsr)|*.nsr|All Files|*");
        }
    }

    EXPECT_EQ(Closed(), c.quits);
    EXPECT_EQ(m_opened,
              c.opensDownload ? std::vector<std::string>{kDownload} : std::vector<std::string>{});
    if (!c.written.empty()) {
        EXPECT_EQ(read_plain(In(c.written)), c.answer);
    }
    // The files the case did not write are untouched.
    EXPECT_EQ(read_plain(In("other.nsr")), kOther);
    if (c.written != "current.nsr") {
        EXPECT_EQ(read_plain(In("current.nsr")), kOld);
    }
    if (c.quits)
        return;
    EXPECT_EQ(Doc().GetPendingAction(), c.pending);
    EXPECT_EQ(Doc().GetFilePath(), In(c.pathAfter));
    EXPECT_EQ(Doc().GetLastData(), c.lastAfter);
    EXPECT_EQ(Var("test.newCount"), std::to_string(c.newCalls));
    EXPECT_EQ(Var("test.loaded"), c.loaded);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, WorkflowWindowTest, ::testing::Values(
    // New
    // A new selection is untitled, even when the movie had nothing to hand over.
    Case{"NewChangedYes", ID_MENU_FILE_NEW, "", "", kNew,
         {{Kind::Prompt, wxID_YES, "", "untitled.nsr"}, {Kind::Save, wxID_OK, "saved.nsr"}},
         PENDING_NONE, "", "", false, 1, "", "saved.nsr"},
    // Open
    Case{"OpenUnchanged", ID_TOOL_FILE_OPEN, "current.nsr", kOld, kOld,
         {{Kind::Open, wxID_OK, "other.nsr"}}, PENDING_OPEN, "other.nsr", kOther, false, 0, kOther},
    // Save and Save As
    Case{"SaveNoData", ID_MENU_FILE_SAVE, "current.nsr", kOld, "",
         {{Kind::Box, wxID_OK, "", "There is no data to save."}}, PENDING_NONE, "current.nsr", kOld},
    Case{"SaveUntitledAsksForAName", ID_TOOL_FILE_SAVE, "", "", kNew,
         {{Kind::Save, wxID_OK, "saved.nsr"}}, PENDING_SAVE, "saved.nsr", kNew, false, 0, "", "saved.nsr"},
    Case{"SaveAsAddsTheExtension", ID_TOOL_FILE_SAVEAS, "", "", kNew,
         {{Kind::Save, wxID_OK, "named"}}, PENDING_SAVE, "named.nsr", kNew, false, 0, "", "named.nsr"},
    Case{"ExitChangedCancel", kExit, "current.nsr", kOld, kNew, {{Kind::Prompt, wxID_CANCEL}},
         PENDING_NONE, "current.nsr", kOld},
    Case{"UpdateChangedYes", kExitUpdate, "current.nsr", kOld, kNew,
         {{Kind::Prompt, wxID_YES}, {Kind::Save, wxID_OK, "saved.nsr"}},
         PENDING_NONE, "", "", true, 0, "", "saved.nsr", true},
    Case{"AnswerWithNothingPending", kNone, "current.nsr", kOld, kNew, {},
         PENDING_NONE, "current.nsr", kOld}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

using WorkflowFailureTest = CMainWindowTest;

TEST_F(WorkflowFailureTest, SavingIntoAFolderThatCannotBeWrittenReports2001) {
    const auto locked = m_dir / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    const bool rootCanWrite = ::access(locked.c_str(), W_OK) == 0; // root ignores the mode
    Start();
    MakeReady();
    SetVar("test.answer", kNew);
    // A folder path that is a file never takes a save, for root too.
    std::ofstream(m_dir / "plain") << "x";
    const std::string target =
        rootCanWrite ? (m_dir / "plain" / "x.nsr").string() : (locked / "x.nsr").string();

    CDialogScript script;
    std::string text, caption;
    script.Add(CDialogScript::File(target));
    script.Add(CDialogScript::Message(wxID_OK, &text, &caption));
    wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVEAS));
    m_dlg->ProcessWindowEvent(event);
    ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers == 1; }));
    // The coded message, then the file and why it could not be written (the folder, by name).
    EXPECT_TRUE(text.starts_with("Processing cannot be continued.(#2001)\n\n" + target + ":\n"))
        << text;
    if (!rootCanWrite) {
        EXPECT_NE(text.find("the folder " + locked.string() + "/ cannot be written"),
                  std::string::npos)
            << text;
    }
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(Doc().GetPendingAction(), PENDING_NONE);
    EXPECT_EQ(Doc().GetFilePath(), "");
    EXPECT_FALSE(std::filesystem::exists(target));
    bool logged = false;
    for (const auto& line : ReadTodaysLogLines())
        logged = logged || line.find(",CBrennixDlg::_SaveToFile(),CryptUtil.CreateDataFile(),"
                                     "Processing cannot be continued.(#2001)") != std::string::npos;
    EXPECT_TRUE(logged);
    ::chmod(locked.c_str(), 0700);
}

TEST_F(WorkflowFailureTest, DamagedAndForeignFilesAreRefusedAndTheMovieKeepsItsData) {
    ASSERT_TRUE(write_plain((m_dir / "good.nsr").string(), kOther));
    std::string damaged;
    {
        std::ifstream in(m_dir / "good.nsr", std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), {});
    }
    damaged.back() ^= 0x01;
    std::ofstream(m_dir / "damaged.nsr", std::ios::binary) << damaged;
    std::ofstream(m_dir / "notes.txt") << "just some text, not a data file\n";
    ASSERT_TRUE(write_plain((m_dir / "empty.nsr").string(), ""));

    ASSERT_TRUE(write_plain((m_dir / "current.nsr").string(), kOld));
    Start();
    MakeReady();
    OpenAsDocument((m_dir / "current.nsr").string());
    SetVar("test.answer", kOld);

    for (const char* name : {"damaged.nsr", "notes.txt", "empty.nsr"}) {
        SCOPED_TRACE(name);
        const std::string path = (m_dir / name).string();
        CDialogScript script;
        std::string text;
        script.Add(CDialogScript::File(path));
        script.Add(CDialogScript::Message(wxID_OK, &text));
        const int before = m_nMovieAnswers;
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_OPEN));
        m_dlg->ProcessWindowEvent(event);
        ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers > before; }));
        EXPECT_EQ(text, path + "\nThe contents of this file are damaged or corrupted.\n"
                               "The file cannot be used.");
        EXPECT_EQ(Doc().GetFilePath(), (m_dir / "current.nsr").string());
        EXPECT_EQ(Doc().GetLastData(), kOld);
        EXPECT_EQ(Var("test.loaded"), "");
    }
}

// Before a save over a file another program has changed, the window asks in its own box:
// No leaves the other program's file, Yes replaces it.
TEST_F(WorkflowFailureTest, ASaveOverAFileChangedOnDiskAsksInABox) {
    const std::string path = (m_dir / "shared.nsr").string();
    ASSERT_TRUE(write_plain(path, kOld));
    Start();
    MakeReady();
    OpenAsDocument(path);
    SetVar("test.answer", kNew);
    ASSERT_TRUE(write_plain(path, kOther)); // another program saves the file meanwhile
    for (const int answer : {wxID_NO, wxID_YES}) {
        SCOPED_TRACE(answer == wxID_NO ? "No" : "Yes");
        CDialogScript script;
        std::string text, caption;
        script.Add(CDialogScript::Message(answer, &text, &caption));
        const int before = m_nMovieAnswers;
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVE));
        m_dlg->ProcessWindowEvent(event);
        ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers > before; }));
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_EQ(caption, "Save");
        EXPECT_EQ(text, path + "\n" + CBrennixDoc::kChangedOnDiskText);
        EXPECT_EQ(read_plain(path), answer == wxID_NO ? kOther : kNew);
    }
}

TEST_F(WorkflowFailureTest, TextWithANulByteReachesTheMovieOnlyUpToIt) {
    const std::string text = std::string(kOther) + std::string(1, '\0') + "hidden";
    ASSERT_TRUE(write_plain((m_dir / "nul.nsr").string(), text));
    Start();
    MakeReady();
    SetVar("test.answer", "");
    CDialogScript script;
    script.Add(CDialogScript::File((m_dir / "nul.nsr").string()));
    wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_OPEN));
    m_dlg->ProcessWindowEvent(event);
    ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return !Doc().IsLoadPending(); }));
    EXPECT_EQ(Var("test.loaded"), kOther);
    EXPECT_EQ(Doc().GetLastData(), kOther);
}

// A file whose text the movie does not take (or does not answer for) never becomes the
// document: a later Save goes to the file that was open before, and the refused file keeps
// its bytes.
TEST_F(WorkflowFailureTest, AFileTheMovieRefusesDoesNotBecomeTheDocument) {
    for (const char* answer : {"false", "none"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(write_plain((m_dir / "current.nsr").string(), kOld));
        ASSERT_TRUE(write_plain((m_dir / "refused.nsr").string(), kOther));
        const std::string refusedBytes = read_plain((m_dir / "refused.nsr").string());
        Start();
        m_dlg->GetPlayer().SetCallTimeout(std::chrono::milliseconds(800));
        MakeReady();
        OpenAsDocument((m_dir / "current.nsr").string());
        SetVar("test.answer", kOld);
        SetVar("test.loadAnswer", answer);
        ClearTodaysLog();

        CDialogScript script;
        script.Add(CDialogScript::File((m_dir / "refused.nsr").string()));
        wxCommandEvent open(wxEVT_MENU, WxCommandId(ID_MENU_FILE_OPEN));
        m_dlg->ProcessWindowEvent(open);
        ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return !Doc().IsLoadPending(); }));
        EXPECT_EQ(Doc().GetFilePath(), (m_dir / "current.nsr").string());
        EXPECT_EQ(Doc().GetLastData(), kOld);
        bool logged = false;
        for (const auto& line : ReadTodaysLogLines())
            logged = logged || line.find("refused.nsr") != std::string::npos;
        EXPECT_TRUE(logged);

        // The user changes something and saves: the previous file takes it, without a dialog.
        SetVar("test.answer", kNew);
        wxCommandEvent save(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVE));
        m_dlg->ProcessWindowEvent(save);
        ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers == 2; }));
        EXPECT_TRUE(script.Unexpected().empty());
        EXPECT_EQ(read_plain((m_dir / "current.nsr").string()), kNew);
        EXPECT_EQ(read_plain((m_dir / "refused.nsr").string()), refusedBytes);
        m_ref->Destroy();
        ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
    }
}

// Commands given while the movie decides on an opened file wait for its answer, so a Save
// never writes the new text under the old name or the old text under the new one.
TEST_F(WorkflowFailureTest, CommandsWaitForTheMoviesAnswerToAnOpenedFile) {
    ASSERT_TRUE(write_plain((m_dir / "other.nsr").string(), kOther));
    Start();
    m_dlg->GetPlayer().SetCallTimeout(std::chrono::milliseconds(1500));
    MakeReady();
    SetVar("test.answer", "");
    SetVar("test.loadAnswer", "none");
    CDialogScript script;
    script.Add(CDialogScript::File((m_dir / "other.nsr").string()));
    wxCommandEvent open(wxEVT_MENU, WxCommandId(ID_MENU_FILE_OPEN));
    m_dlg->ProcessWindowEvent(open);
    ASSERT_TRUE(PumpUntil([&] { return Doc().IsLoadPending(); }));
    wxCommandEvent save(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVE));
    m_dlg->ProcessWindowEvent(save);
    // The Save waits for the load's answer, which never comes: its data request goes out only
    // once the load's bound has ended.
    ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers == 2; }, 5000));
    ASSERT_EQ(m_loadPendingAtAnswer.size(), 2u);
    EXPECT_FALSE(m_loadPendingAtAnswer[1]) << "Save went ahead while the load was undecided";
}

TEST_F(WorkflowFailureTest, CommandLineFileOpensOnceTheMovieHasLoaded) {
    ASSERT_TRUE(write_plain((m_dir / "arg.nsr").string(), kOther));
    Start({(m_dir / "arg.nsr").string()});
    // Not before the movie says it has loaded: the window has read the flag, and has not
    // handed over the file.
    ASSERT_TRUE(WaitFlagReads(2));
    EXPECT_EQ(Var("test.loaded"), "");
    bool enabledWhenOpened = false;
    m_dlg->m_onReady = [&] { enabledWhenOpened = CommandsEnabled(m_dlg); };
    MakeReady();
    EXPECT_TRUE(PumpUntil([&] { return Var("test.loaded") == kOther; }));
    EXPECT_TRUE(PumpUntil([&] { return enabledWhenOpened; }));
    EXPECT_EQ(Doc().GetFilePath(), (m_dir / "arg.nsr").string());
}

TEST_F(WorkflowFailureTest, TwoArgumentsOpenNothing) {
    ASSERT_TRUE(write_plain((m_dir / "arg.nsr").string(), kOther));
    bool ready = false;
    Start({(m_dir / "arg.nsr").string(), (m_dir / "arg.nsr").string()});
    m_dlg->m_onReady = [&] { ready = true; };
    MakeReady();
    // Ready comes after a command-line file would have been handed over.
    ASSERT_TRUE(PumpUntil([&] { return ready; }));
    EXPECT_EQ(Var("test.loaded"), "");
    EXPECT_EQ(Doc().GetFilePath(), "");
}

TEST_F(WorkflowFailureTest, DroppedDataFileOpensAfterTheUnsavedChangesQuestion) {
    const std::string dropped = (m_dir / "dropped.nsr").string();
    const std::string notes = (m_dir / "notes.txt").string();
    ASSERT_TRUE(write_plain(dropped, kOther));
    std::ofstream(notes) << "not a data file\n";
    Start();
    // The window's target takes the drops on the movie too (tests/app/DropTest.cpp drags
    // there for real).
    EXPECT_NE(m_dlg->GetDropTarget(), nullptr);
    EXPECT_FALSE(drop_on(m_dlg, {dropped})); // still loading: File > Open is greyed too
    MakeReady();
    ASSERT_TRUE(write_plain((m_dir / "current.nsr").string(), kOld));
    OpenAsDocument((m_dir / "current.nsr").string());
    SetVar("test.answer", kNew);

    CDialogScript script;
    for (const std::vector<std::string>& refused : {std::vector<std::string>{notes},
                                                    {dropped, dropped},
                                                    {(m_dir / "gone.nsr").string()},
                                                    {m_dir.string()},
                                                    {}}) {
        EXPECT_FALSE(drop_on(m_dlg, refused));
    }
    // Refused drops ask nothing of the movie: a data request made now is its first.
    // Save writes the open file at once, without a dialog.
    wxCommandEvent probe(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVE));
    SetVar("test.answer", kOld);
    m_dlg->ProcessWindowEvent(probe);
    ASSERT_TRUE(PumpUntil([&] { return m_nMovieAnswers > 0; }));
    EXPECT_EQ(Var("test.saveCount"), "1");
    EXPECT_EQ(Doc().GetPendingAction(), PENDING_SAVE);
    SetVar("test.answer", kNew);

    std::string prompt;
    script.Add(CDialogScript::Message(wxID_NO, &prompt));
    ASSERT_TRUE(drop_on(m_dlg, {dropped}));
    ASSERT_TRUE(PumpUntil([&] { return Var("test.loaded") == kOther; }))
        << "answers " << m_nMovieAnswers << " pending " << Doc().GetPendingAction() << " prompt "
        << prompt << " loaded " << Var("test.loaded") << " unexpected "
        << script.Unexpected().size() << " left " << script.Left();
    EXPECT_TRUE(PumpUntil([&] { return Doc().GetFilePath() == dropped; }));
    EXPECT_NE(prompt.find("current.nsr"), std::string::npos);
    EXPECT_TRUE(script.Unexpected().empty()); // no Open dialog
    EXPECT_EQ(Doc().GetLastData(), kOther);
}

TEST_F(WorkflowFailureTest, CommandLineFileThatIsNotThereIsReportedAsNotFound) {
    const std::string missing = (m_dir / "-gone.nsr").string();
    CDialogScript script;
    std::string text;
    script.Add(CDialogScript::Message(wxID_OK, &text));
    Start({missing});
    MakeReady();
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    EXPECT_EQ(text, missing + "\nFile not found.\nCheck the file name and try again.");
    bool logged = false;
    for (const auto& line : ReadTodaysLogLines())
        logged = logged || line.find("復号化取得処理に失敗しました。") != std::string::npos;
    EXPECT_TRUE(logged);
}
