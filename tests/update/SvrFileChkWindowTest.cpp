// The server check from the Help menu, against a real HTTP server on 127.0.0.1.

#include "tests/support/MainWindowFixture.h"
#include "tests/update/TestHttpServer.h"

#include "app/Resource.h"
#include "update/SvrFileChk.h"

namespace {

// Download address written into the local information file; the NewerRelease tests expect the
// check to copy it into g_strUrlDownLoad, and the Yes answer to open it.
constexpr const char* kDownload = "https://downloads.example.com/tarvos-n/setup";
// Message text shared by failures and time-outs; a failure's window log record also ends with it.
constexpr const char* kNoInfo = "サーバに接続できないか、または、アップデート情報がありません。";

// Only the local file's checkUrl matters: the check appends "n_info.xml" to it, so the SetUp value
// "/upd/" leads to "/upd/n_info.xml". Documents the server returns keep it empty.
std::string info(const std::string& version, const std::string& checkUrl = "") {
    return "<dataroot><VERSION_INFO><VERSION>" + version + "</VERSION><URL_DOWN_LOAD>" + kDownload +
           "</URL_DOWN_LOAD><URL_VERSION_CHECK>" + checkUrl +
           "</URL_VERSION_CHECK><COPYRIGHT>c</COPYRIGHT></VERSION_INFO></dataroot>";
}

TestHttpServer::Reply reply(int status, std::string body) {
    TestHttpServer::Reply r;
    r.nStatus = status;
    r.strBody = std::move(body);
    return r;
}

// Any dialog that is not a message box counts as the busy window, which the script lets pass, so
// only the message box uses up the scripted answer.
bool is_busy_window(wxDialog* dlg) {
    return dynamic_cast<wxMessageDialog*>(dlg) == nullptr;
}

class SvrFileChkWindowTest : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        // Cleared so each test can tell whether the check itself set the download address.
        g_strUrlDownLoad.clear();
        WriteInfo(info("1.2.0", m_server.Url("/upd/")));
    }
    void TearDown() override {
        CMainWindowTest::TearDown();
        // Gives a detached check worker, such as one left behind by a time-out, up to five seconds
        // to end before the next test starts.
        CSvrFileCheck::WaitForWorkers(std::chrono::milliseconds(5000));
    }

    // Runs the check from the menu; answers its message box with answer.
    void Check(CDialogScript& script, int answer, std::string* text, std::string* caption) {
        script.PassThrough(is_busy_window);
        script.Add(CDialogScript::Message(answer, text, caption));
        // Each Check starts from an empty log, so the line counts that follow include only this
        // run's records.
        ClearTodaysLog();
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_SVRFILECHK));
        m_dlg->ProcessWindowEvent(event);
        // Both expectations can be checked here because the menu handler returns only after the
        // message box has been answered; a count of zero left means the box appeared.
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_TRUE(script.Unexpected().empty());
    }

    TestHttpServer m_server;
};

} // namespace

TEST_F(SvrFileChkWindowTest, NewerReleaseAskedAndNoChangesNothing) {
    // Components are compared after zero-padding: local "2" becomes "02", which sorts before "10",
    // so 1.10.0 counts as newer than 1.2.0, although a plain string comparison would put it lower.
    m_server.SetReply("/upd/n_info.xml", reply(200, info("1.10.0")));
    Start();
    MakeReady();
    CDialogScript script;
    std::string text, caption;
    Check(script, wxID_NO, &text, &caption);
    EXPECT_EQ(text, "更新ファイルが存在します。\n更新しますか？");
    EXPECT_EQ(caption, "更新");
    // Answering No leaves the window open, with no pending action and nothing opened.
    Settle();
    EXPECT_FALSE(Closed());
    EXPECT_EQ(m_dlg->GetDocument().GetPendingAction(), PENDING_NONE);
    EXPECT_EQ(g_strUrlDownLoad, kDownload); // taken from the local file by the check
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(SvrFileChkWindowTest, NewerReleaseYesEndsTheProgramWithTheDownloadOpened) {
    m_server.SetReply("/upd/n_info.xml", reply(200, info("2.0")));
    Start();
    MakeReady();
    SetVar("test.answer", ""); // nothing to save
    CDialogScript script;
    Check(script, wxID_YES, nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }));
    EXPECT_EQ(m_opened, std::vector<std::string>{kDownload});
}

TEST_F(SvrFileChkWindowTest, OutcomesWithoutAnUpdate) {
    const struct {
        const char* name;
        TestHttpServer::Reply reply;
        const char* text;
        const char* caption;
        std::size_t logLines;
    } cases[] = {
        {"same release", reply(200, info("1.2.0")), "最新の選定システムを使用しています。", "更新",
         0},
        {"older server", reply(200, info("1.1.9")), "最新の選定システムを使用しています。", "更新",
         0},
        {"not found", reply(404, "missing"), kNoInfo, "確認", 3},
        {"not our document", reply(200, "<html><body>hello</body></html>"), kNoInfo, "確認", 2},
        {"over the size cap",
         reply(200, "<dataroot>" + std::string(1100 * 1024, ' ') + "</dataroot>"), kNoInfo, "確認",
         3},
    };
    // For 1.1.9 against the local 1.2.0, the second component "1" sorts below "2", so the result
    // is "newest". A 404 or an oversized body gives three lines: the reader's load record, the
    // check's own record, and the window's record. The HTML page parses, so the reader writes no
    // load record and only two lines remain.
    Start();
    MakeReady();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.SetReply("/upd/n_info.xml", c.reply);
        CDialogScript script;
        std::string text, caption;
        Check(script, wxID_OK, &text, &caption);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(caption, c.caption);
        const auto lines = ReadTodaysLogLines();
        EXPECT_EQ(lines.size(), c.logLines);
        // The last line is always the window's record, whatever the reader logged before it.
        if (c.logLines > 0) {
            EXPECT_NE(lines.back().find(
                          std::string(",_SvrFileChk(),_SvrFileVersionCheckThread(),") + kNoInfo),
                      std::string::npos)
                << lines.back();
        }
        EXPECT_FALSE(Closed());
    }
}

TEST_F(SvrFileChkWindowTest, UnreachableServerLeavesThreeLogLines) {
    RefusingPort refusing;
    // The local file points the check at the refusing port, so the fetch fails without any reply.
    WriteInfo(info("1.2.0", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/upd/"));
    Start();
    MakeReady();
    CDialogScript script;
    std::string text, caption;
    Check(script, wxID_OK, &text, &caption);
    EXPECT_EQ(text, kNoInfo);
    EXPECT_EQ(caption, "確認");
    const auto lines = ReadTodaysLogLines();
    // The third line, the window's record, is checked in OutcomesWithoutAnUpdate.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(",_GetXmlInf(),pDoc->load(),(#1005)"), std::string::npos) << lines[0];
    EXPECT_NE(
        lines[1].find(",_SvrFileVersionCheck(),_GetXmlInf(),XML情報取得（サーバ）に失敗しました。"),
        std::string::npos)
        << lines[1];
}

TEST_F(SvrFileChkWindowTest, SilentServerTimesOutWhileTheWindowKeepsWorking) {
    TestHttpServer::Reply silent{};
    // The server accepts the request but never replies, so the fetch could only end by its own
    // time-out.
    silent.bNeverAnswer = true;
    m_server.SetReply("/upd/n_info.xml", silent);
    Start();
    MakeReady();
    // The 1.5 s bound, not the fetch's longer limit of time left plus one second, decides the
    // outcome, so the box shows the time-out caption "更新" instead of the failure caption "確認".
    m_dlg->SetServerCheckTimeout(std::chrono::milliseconds(1500));

    int ticks = 0; // events the window handled while the check ran
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    // The timer fires every 50 ms. More than ten ticks during a wait of about 1.5 s shows that the
    // event loop kept running.
    ticker.Start(50);
    CDialogScript script;
    std::string text, caption;
    const auto start = std::chrono::steady_clock::now();
    Check(script, wxID_OK, &text, &caption);
    ticker.Stop();
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(text, kNoInfo);
    EXPECT_EQ(caption, "更新");
    EXPECT_EQ(script.PassedThrough(), 1); // the busy window was up
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_GT(ticks, 10);
    // The window logs nothing for a time-out (the worker left behind may still note its own
    // failed transfer when that ends).
    for (const auto& line : ReadTodaysLogLines())
        EXPECT_EQ(line.find(",_SvrFileChk(),"), std::string::npos) << line;
    // The check takes a result only if it finished by the deadline, so the address stays empty.
    EXPECT_EQ(g_strUrlDownLoad, ""); // the late worker's result is ignored
}
