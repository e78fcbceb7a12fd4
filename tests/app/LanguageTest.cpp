// The window's texts in the user's language. Run once per locale (see CMakeLists.txt):
// BRENNIX_TEST_LOCALE names the run's locale.

#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "app/UiText.h"
#include "res/StringTable.h"
#include "update/SvrFileChk.h"

#include <arpa/inet.h>
#include <clocale>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace {

bool expect_japanese() {
    const char* e = std::getenv("BRENNIX_TEST_LOCALE");
    return e && std::string(e).rfind("ja", 0) == 0;
}

// The texts of one language, as the user sees them.
struct Texts {
    std::string svrFileChk, saveAsTip, noServer, noServerCaption, unreachable, unreachableCaption;
};

const Texts kJapanese{
    "サーバ上の更新ファイルの確認",
    "名前を付けて保存",
    "更新サーバが設定されていません。\nこの選定システムはサーバ上の更新ファイルを確認できません。",
    "更新",
    "サーバに接続できないか、または、アップデート情報がありません。",
    "確認",
};
const Texts kEnglish{
    "Check for Update Files on the Server",
    "Save As",
    "No update server is configured.\nThis selection system cannot check for update files on "
    "a server.",
    "Update",
    "The server cannot be reached, or there is no update information.",
    "Confirmation",
};

// A local port nobody listens on.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class LanguageTest : public CMainWindowTest {
protected:
    static void SetUpTestSuite() {
        // As the program does at start-up, with the catalogs of the build.
        SetUpUiLanguage(CatalogDirsFor(BRENNIX_STAGE_DIR "/"));
    }
    const Texts& Expected() const { return expect_japanese() ? kJapanese : kEnglish; }

    // Runs the server check from the Help menu and answers its message box.
    void CheckServer(std::string* pText, std::string* pCaption) {
        CDialogScript script;
        script.PassThrough([](wxDialog* d) { return !dynamic_cast<wxMessageDialog*>(d); });
        script.Add(CDialogScript::Message(wxID_OK, pText, pCaption));
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_SVRFILECHK));
        m_dlg->ProcessWindowEvent(event);
        ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }, 20000));
        EXPECT_TRUE(script.Unexpected().empty());
    }
};

TEST_F(LanguageTest, TheLocaleReachesTheToolkitAndTheMovie) {
    EXPECT_EQ(CurrentUiLanguage(),
              expect_japanese() ? EUiLanguage::Japanese : EUiLanguage::English);
    const std::string lang = std::getenv("LANG") ? std::getenv("LANG") : "";
    // The locale must exist (the test set-up generates it), or GTK stays untranslated.
    ASSERT_EQ(std::string(std::setlocale(LC_MESSAGES, nullptr)), lang)
        << "locale " << lang << " is not available: run scripts/install-deps.sh";
    // GTK's own dialogs: their buttons come from GTK's catalog in the user's language.
    const std::string cancel = g_dgettext("gtk30", "_Cancel");
    if (expect_japanese())
        EXPECT_NE(cancel, "_Cancel");
    else
        EXPECT_EQ(cancel, "_Cancel");
    // Numbers keep one form whatever the language.
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");

    Start();
    const std::string tag = Var("test.language");
    EXPECT_EQ(tag.rfind("ja", 0) == 0, expect_japanese()) << "navigator.language " << tag;
}

TEST_F(LanguageTest, HelpMenuToolTipAndMessageBoxes) {
    // Built without an update server.
    WriteInfo("<dataroot><VERSION_INFO><VERSION>1.2.0</VERSION><URL_VERSION_CHECK/>"
              "</VERSION_INFO></dataroot>");
    Start();
    MakeReady();
    const Texts& want = Expected();
    EXPECT_EQ(m_dlg->GetMenuBar()->GetLabel(WxCommandId(ID_MENU_SVRFILECHK)).utf8_string(),
              want.svrFileChk);
    EXPECT_EQ(m_dlg->GetMenuBar()->GetMenuLabelText(1).utf8_string(), "Help");
    EXPECT_EQ(ToolBarOf(m_dlg)->GetToolShortHelp(WxCommandId(ID_TOOL_FILE_SAVEAS)).utf8_string(),
              want.saveAsTip);
    EXPECT_EQ(ToolBarOf(m_dlg)->GetToolShortHelp(WxCommandId(ID_TOOL_FILE_NEW)).utf8_string(),
              "New");

    std::string text, caption;
    CheckServer(&text, &caption);
    EXPECT_EQ(text, want.noServer);
    EXPECT_EQ(caption, want.noServerCaption);
    EXPECT_TRUE(ReadTodaysLogLines().empty());

    // A server that cannot be reached: the box in the user's language, the log as always.
    WriteInfo("<dataroot><VERSION_INFO><VERSION>1.2.0</VERSION><URL_VERSION_CHECK>"
              "http://127.0.0.1:" +
              std::to_string(closed_port()) + "/</URL_VERSION_CHECK></VERSION_INFO></dataroot>");
    CheckServer(&text, &caption);
    EXPECT_EQ(text, want.unreachable);
    EXPECT_EQ(caption, want.unreachableCaption);
    const auto lines = ReadTodaysLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("_SvrFileChk()"), std::string::npos);
    EXPECT_NE(lines.back().find("サーバに接続できないか、または、アップデート情報がありません。"),
              std::string::npos);
}

TEST_F(LanguageTest, EveryJapaneseTextShownHasItsEquivalent) {
    std::vector<std::string> shown{LoadStringRes(ID_MENU_SVRFILECHK),
                                   LoadStringRes(ID_TOOL_FILE_SAVEAS), "更新"};
    for (int result :
         {SVRCHK_NEWEST, SVRCHK_FAILED, SVRCHK_NOSERVER, SVRCHK_UPDATE, SVRCHK_TIMEOUT}) {
        const SvrFileChkOutcome o = _SvrFileChkOutcome(result);
        shown.push_back(o.strText);
        shown.push_back(o.strCaption);
    }
    for (const std::string& s : shown) {
        const std::string out = Tr(s).utf8_string();
        if (expect_japanese()) {
            EXPECT_EQ(out, s);
        } else {
            EXPECT_FALSE(out.empty()) << s;
            for (unsigned char ch : out)
                EXPECT_LT(ch, 0x80) << s << " -> " << out;
        }
    }
}

} // namespace
