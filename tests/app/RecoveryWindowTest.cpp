// The recovery copy as the window keeps it, and the offer at the next start after the
// program was killed.

#include "tests/support/DataFileText.h"
#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "data/CryptUtil.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

void send_command(CBrennixDlg* dlg, int id) {
    wxCommandEvent event(wxEVT_MENU, WxCommandId(id));
    event.SetEventObject(dlg);
    dlg->ProcessWindowEvent(event);
}

void write_data_file(const fs::path& path, const std::string& text) {
    CCryptUtil crypt;
    ASSERT_EQ(crypt.CreateDataFile(path.string(), static_cast<uint32_t>(text.size()),
                                   reinterpret_cast<const uint8_t*>(text.data())),
              1);
}

// The recovery copies (data files) in a folder.
std::vector<fs::path> copies_in(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".nsr")
            found.push_back(entry.path());
    return found;
}

constexpr const char* kChildEnv = "BRENNIX_TEST_KILLED_CHILD";

} // namespace

class RecoveryWindowTest : public CMainWindowTest {
protected:
    fs::path StateDir() const { return fs::path(std::getenv("XDG_STATE_HOME")) / "brennix"; }
    void Change(const std::string& text) { SetVar("test.change", text); }
    // Waits for the one copy to hold text.
    bool CopyHolds(const std::string& text, int timeoutMs = 6000) {
        return PumpUntil(
            [&] {
                const auto copies = copies_in(StateDir());
                return copies.size() == 1 && read_plain(copies[0]) == text;
            },
            timeoutMs);
    }
    bool NoCopy(int timeoutMs = 3000) {
        return PumpUntil([&] { return copies_in(StateDir()).empty(); }, timeoutMs);
    }
};

TEST_F(RecoveryWindowTest, TheCopyFollowsUnsavedChangesAndGoesWithSaveNewAndExit) {
    Start();
    MakeReady();
    Change("XML_PARA_VER one");
    ASSERT_TRUE(CopyHolds("XML_PARA_VER one"));
    struct stat st {};
    ASSERT_EQ(::stat(copies_in(StateDir())[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Saved: nothing left to recover.
    const fs::path file = m_dir / "doc.nsr";
    CDialogScript script;
    script.Add(CDialogScript::File(file.string()));
    SetVar("test.answer", "XML_PARA_VER one");
    send_command(m_dlg, ID_MENU_FILE_SAVE);
    ASSERT_TRUE(PumpUntil([&] { return Doc().GetFilePath() == file.string(); }));
    EXPECT_TRUE(NoCopy());

    // Changed again, then New without saving.
    Change("XML_PARA_VER two");
    ASSERT_TRUE(CopyHolds("XML_PARA_VER two"));
    SetVar("test.answer", "XML_PARA_VER two");
    script.Add(CDialogScript::Message(wxID_NO));
    send_command(m_dlg, ID_MENU_FILE_NEW);
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    Change("");
    EXPECT_TRUE(NoCopy());

    // Changed again, then a clean exit.
    Change("XML_PARA_VER three");
    ASSERT_TRUE(CopyHolds("XML_PARA_VER three"));
    SetVar("test.answer", "XML_PARA_VER three");
    script.Add(CDialogScript::Message(wxID_NO));
    m_dlg->Close();
    ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
    EXPECT_TRUE(copies_in(StateDir()).empty());
    EXPECT_TRUE(fs::is_empty(StateDir())) << "no lock left behind";
    EXPECT_TRUE(script.Unexpected().empty());
}

// Runs only as the child of the next test: a window with unsaved changes to a file, killed
// once its copy is written.
TEST_F(RecoveryWindowTest, ChildKilledWithUnsavedChanges) {
    const char* marker = std::getenv(kChildEnv);
    if (!marker)
        GTEST_SKIP() << "started by KilledProgramIsOfferedItsCopyAtTheNextStart";
    // The copy goes where the parent's next start looks.
    ::setenv("XDG_STATE_HOME", (fs::path(marker).parent_path() / "state").c_str(), 1);
    Start();
    MakeReady();
    const fs::path file = fs::path(marker).parent_path() / "work.nsr";
    OpenAsDocument(file.string());
    Change("XML_PARA_VER unsaved work");
    ASSERT_TRUE(CopyHolds("XML_PARA_VER unsaved work"));
    std::ofstream(marker) << m_dir.string();
    PumpFor(60000); // killed here
}

TEST_F(RecoveryWindowTest, KilledProgramIsOfferedItsCopyAtTheNextStart) {
    if (std::getenv(kChildEnv))
        GTEST_SKIP();
    const fs::path work = m_dir / "work.nsr";
    write_data_file(work, "XML_PARA_VER as saved");
    const fs::path other = m_dir / "other.nsr";
    write_data_file(other, "XML_PARA_VER named on the command line");
    const fs::path marker = m_dir / "child-ready";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kChildEnv, marker.c_str(), 1);
        ::execl("/proc/self/exe", "child",
                "--gtest_filter=RecoveryWindowTest.ChildKilledWithUnsavedChanges",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const bool ready =
        PumpUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 60000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(ready) << "the child never wrote its copy";
    ASSERT_TRUE(WIFSIGNALED(status));
    // The killed window's own folder stays behind; clear it up.
    std::string childDir;
    std::getline(std::ifstream(marker), childDir);
    std::error_code ec;
    fs::remove_all(childDir, ec);
    ASSERT_EQ(copies_in(StateDir()).size(), 1u);

    // The next start: the file named on the command line opens first, then the offer.
    std::string offer;
    CDialogScript script;
    script.Add(CDialogScript::Message(wxID_YES, &offer));
    Start({other.string()});
    MakeReady();
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    EXPECT_NE(offer.find(work.string()), std::string::npos) << offer;
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_NE(offer.find(today), std::string::npos) << offer;
    EXPECT_TRUE(script.Unexpected().empty());

    // Restored: the movie has the work, the document is the file it belonged to, changed.
    EXPECT_TRUE(PumpUntil([&] { return Var("test.loaded") == "XML_PARA_VER unsaved work"; }));
    EXPECT_EQ(Doc().GetFilePath(), work.string());
    EXPECT_EQ(Var("test.fileName"), "work.nsr");
    EXPECT_TRUE(NoCopy()) << "the restored copy is gone until the next change";
    std::string question;
    script.Add(CDialogScript::Message(wxID_CANCEL, &question));
    SetVar("test.answer", "XML_PARA_VER unsaved work");
    m_dlg->Close();
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    EXPECT_NE(question.find("work.nsr file has changed"), std::string::npos) << question;
}

// Declined: the copy is removed, and the next start offers nothing.
TEST_F(RecoveryWindowTest, ADeclinedCopyIsRemoved) {
    {
        CRecoveryCopy gone(StateDir().string());
        ASSERT_TRUE(gone.Write("", "XML_PARA_VER left behind"));
    }
    std::string offer;
    CDialogScript script;
    script.Add(CDialogScript::Message(wxID_NO, &offer));
    Start();
    MakeReady();
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    EXPECT_NE(offer.find("untitled.nsr"), std::string::npos) << offer;
    EXPECT_TRUE(NoCopy());
    EXPECT_EQ(Var("test.loaded"), "");
    EXPECT_TRUE(script.Unexpected().empty());
}
