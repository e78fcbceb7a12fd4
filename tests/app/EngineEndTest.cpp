// The movie's web engine ended from outside (its process killed, as a crash would end it):
// while running, and while the window starts.

#include "tests/support/DataFileText.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "data/CryptUtil.h"

#include <csignal>

namespace {

void send_command(CBrennixDlg* dlg, int id) {
    wxCommandEvent event(wxEVT_MENU, WxCommandId(id));
    event.SetEventObject(dlg);
    dlg->ProcessWindowEvent(event);
}

// Kills the view's web process; false when there was none to kill.
bool kill_web_process() {
    const auto pids = testsupport::WebProcesses();
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    return !pids.empty();
}

} // namespace

class EngineEndTest : public CMainWindowTest {
protected:
    // Announces a change of the selection as the movie does, and waits until the window
    // holds it (its data answer, asked for by a Save that is then cancelled, is not needed).
    void Change(const std::string& text) {
        SetVar("test.change", text);
        EXPECT_TRUE(PumpUntil([&] { return m_dlg->GetMovieData() == text; }));
    }
    // Whether the view's engine answers a call (the window's own calls may be running).
    bool EngineAnswers() {
        if (m_dlg->GetPlayer().IsBusy())
            return false;
        try {
            m_dlg->GetPlayer().GetVariable(kLoadFlag);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Waits for a box and answers it.
    bool Answer(CDialogScript& script, int timeoutMs = 10000) {
        return PumpUntil([&] { return script.Left() == 0; }, timeoutMs);
    }
    // Waits until the movie runs again after a restart, and lets it say it has loaded (the
    // test movie leaves that to the test).
    bool MovieRunsAgain() {
        const bool runs = PumpUntil(
            [&] {
                if (m_dlg->GetPlayer().IsBusy() || !m_dlg->GetPlayer().HasMovieStarted())
                    return false;
                try {
                    return m_dlg->GetPlayer().GetVariable("test.started") == "1";
                } catch (const std::exception&) {
                    return false;
                }
            },
            20000);
        if (runs)
            SetVar(kLoadFlag, "true");
        return runs;
    }
};

TEST_F(EngineEndTest, AKilledEngineIsStartedAgainAndGetsTheSelectionBack) {
    Start();
    MakeReady();
    const std::string file = (m_dir / "mine.nsr").string();
    CCryptUtil crypt;
    const std::string saved = "XML_PARA_VER saved";
    ASSERT_EQ(
        crypt.CreateDataFile(file, saved.size(), reinterpret_cast<const uint8_t*>(saved.data())),
        1);
    OpenAsDocument(file);
    Change("XML_PARA_VER changed once");
    Change("XML_PARA_VER changed twice");

    std::string text;
    CDialogScript script;
    script.Add(CDialogScript::Message(wxID_OK, &text));
    ASSERT_TRUE(kill_web_process());
    ASSERT_TRUE(Answer(script));
    EXPECT_NE(text.find("stopped unexpectedly"), std::string::npos) << text;
    ASSERT_TRUE(MovieRunsAgain());
    // The new movie gets the latest selection and the document's name; the document is
    // still the file, and still changed.
    EXPECT_TRUE(PumpUntil([&] { return Var("test.loaded") == "XML_PARA_VER changed twice"; }));
    EXPECT_TRUE(PumpUntil([&] { return Var("test.fileName") == "mine.nsr"; }));
    EXPECT_EQ(Doc().GetFilePath(), file);
    EXPECT_TRUE(CommandsEnabled(m_dlg));

    // Save saves it, through the movie loaded anew.
    SetVar("test.answer", "XML_PARA_VER changed twice");
    send_command(m_dlg, ID_MENU_FILE_SAVE);
    EXPECT_TRUE(PumpUntil([&] { return read_plain(file) == "XML_PARA_VER changed twice"; }));
    EXPECT_TRUE(script.Unexpected().empty());
}

// Ended again soon after: no third engine. The user is offered to save, and every command
// goes on with the selection the window holds.
TEST_F(EngineEndTest, ASecondEndSoonAfterOffersToSaveAndDoesNotLoop) {
    Start();
    MakeReady();
    Change("XML_PARA_VER kept");
    {
        CDialogScript script;
        script.Add(CDialogScript::Message(wxID_OK));
        ASSERT_TRUE(kill_web_process());
        ASSERT_TRUE(Answer(script));
        ASSERT_TRUE(MovieRunsAgain());
        EXPECT_TRUE(PumpUntil([&] { return Var("test.loaded") == "XML_PARA_VER kept"; }));
    }
    const std::string file = (m_dir / "rescued.nsr").string();
    std::string offer;
    CDialogScript script;
    script.Add(CDialogScript::Message(wxID_YES, &offer));
    script.Add(CDialogScript::File(file));
    ASSERT_TRUE(kill_web_process());
    ASSERT_TRUE(Answer(script));
    EXPECT_NE(offer.find("Do you want to save it now?"), std::string::npos) << offer;
    EXPECT_EQ(read_plain(file), "XML_PARA_VER kept");
    EXPECT_EQ(Doc().GetFilePath(), file);
    // Not started again: the player was never told to load the movie anew (that would have
    // happened before the offer), and no engine runs.
    EXPECT_TRUE(m_dlg->GetPlayer().HasEngineEnded());
    EXPECT_TRUE(testsupport::WebProcesses().empty());
    EXPECT_TRUE(script.Unexpected().empty());

    // Commands still work: New empties the selection held, and the close asks nothing more.
    CDialogScript more;
    send_command(m_dlg, ID_MENU_FILE_NEW);
    EXPECT_TRUE(PumpUntil([&] { return Doc().GetFilePath().empty(); }));
    m_dlg->Close();
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 5000));
    EXPECT_TRUE(more.Unexpected().empty());
}

// The window is closed while the engine is gone: the question about the changes comes from
// the selection the window holds.
TEST_F(EngineEndTest, ClosingWithTheEngineGoneStillAsksAboutTheChanges) {
    Start();
    MakeReady();
    Change("XML_PARA_VER unsaved");
    CDialogScript script;
    std::string question;
    script.Add(CDialogScript::Message(wxID_OK));
    script.Add(CDialogScript::Message(wxID_CANCEL, &question));
    ASSERT_TRUE(kill_web_process());
    // Closed at once, before the movie runs again.
    ASSERT_TRUE(PumpUntil([&] { return script.Left() == 1; }));
    m_dlg->Close();
    ASSERT_TRUE(Answer(script));
    EXPECT_NE(question.find("has changed"), std::string::npos) << question;
    // The window goes on: the movie comes back and answers.
    ASSERT_TRUE(MovieRunsAgain());
    Settle();
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(script.Unexpected().empty());
}

// Ended while the window starts (at once, or once the engine has begun its page): the
// player's failure report and the end of the program, never a blank window or an abort.
TEST_F(EngineEndTest, AnEngineEndedDuringStartUpGivesThePlayerFailureReport) {
    for (int delayMs : {0, 300}) {
        SCOPED_TRACE(delayMs);
        ClearTodaysLog();
        std::string text;
        CDialogScript script;
        script.Add(CDialogScript::Message(wxID_OK, &text));
        Start({}, false);
        // Not before the engine's process answers: one killed while it is still being
        // launched ends in the engine's own fatal error, which only the program's restart
        // survives (EngineStartTest covers that).
        ASSERT_TRUE(PumpUntil([&] { return EngineAnswers(); }, 10000));
        PumpFor(delayMs);
        ASSERT_TRUE(PumpUntil([&] { return kill_web_process(); }, 10000));
        ASSERT_TRUE(Answer(script));
        EXPECT_EQ(text, "(#3001)");
        EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 5000));
        bool logged = false;
        for (const auto& line : ReadTodaysLogLines())
            logged = logged || line.find(",OleCreate(),") != std::string::npos;
        EXPECT_TRUE(logged);
        EXPECT_TRUE(script.Unexpected().empty());
    }
}
