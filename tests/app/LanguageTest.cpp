// The window's texts in the user's language. Run once per locale (see CMakeLists.txt):
// the run's LANG names its locale.

#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "app/UiText.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/FlashCheckDlg.h"
#include "dialogs/PlayerCheck.h"
#include "dialogs/PlayerRequirement.h"
#include "res/StringTable.h"
#include "update/SvrFileChk.h"

#include <arpa/inet.h>
#include <clocale>
#include <glib.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace {

// rfind at position 0 only tests the prefix, so any LANG beginning with ja counts, and an unset
// LANG counts as English.
bool expect_japanese() {
    const char* e = std::getenv("LANG");
    return e && std::string(e).rfind("ja", 0) == 0;
}

// The texts of one language, as the user sees them.
struct Texts {
    // One field per text checked in HelpMenuToolTipAndMessageBoxes: the server-check menu item,
    // the Save As tool tip, and the text and caption of the no-server and unreachable-server
    // boxes.
    std::string svrFileChk, saveAsTip, noServer, noServerCaption, unreachable, unreachableCaption;
};

// Aggregate initialisation fills the fields in declaration order, so each string must sit at the
// same position as its counterpart in kEnglish.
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
    // Binding to port 0 on the loopback address lets the kernel pick a free port, which
    // getsockname reads back. The socket is then closed, so nothing listens there and connections
    // are refused.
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

// One text the user sees, and what it must be in each language.
struct Shown {
    // what labels the row in SCOPED_TRACE. actual is compared with ja or en, depending on LANG.
    std::string what;
    std::string actual;
    std::string ja;
    std::string en;
};

// True when s holds a Japanese character (kana, kanji, full-width forms).
bool has_japanese(const std::string& s) {
    // Decodes s as UTF-8 and looks for any code point at or above U+3000, where the CJK
    // punctuation, kana and kanji blocks begin. Any other character in that range counts as well.
    const wxString w = wxString::FromUTF8(s);
    for (wxUniChar c : w)
        if (c.GetValue() >= 0x3000)
            return true;
    return false;
}

// The English words in s (runs of two or more ASCII letters), less the names that stay as
// they are in every language.
std::vector<std::string> english_words(const std::string& s) {
    // Names, key names and the program's file name are the same in every language.
    static const std::set<std::string> kNames{"TARVOS", "OK",  "WebKitGTK", "WebKit",
                                              "GTK",    "GNU", "LGPL",      "BSD",
                                              "MiB",    "nsr", "Ctrl",      "untitled"};
    // Collects runs of ASCII letters; the blank appended to s flushes the last run. Runs shorter
    // than two letters are ignored, so a mnemonic like the F in ファイル(&F) gives no word, while Save
    // As gives Save and As.
    std::vector<std::string> words;
    std::string word;
    for (const char ch : s + " ") {
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
            word += ch;
            continue;
        }
        if (word.size() >= 2 && !kNames.count(word))
            words.push_back(word);
        word.clear();
    }
    return words;
}

// Each text as its language has it, and nothing of the other language in any of them.
void expect_shown(const std::vector<Shown>& rows) {
    // In a Japanese run, each text must equal its ja form and hold no English word outside kNames.
    // In an English run, it must equal its en form and hold no Japanese character.
    const bool ja = expect_japanese();
    for (const Shown& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.actual, ja ? row.ja : row.en);
        if (ja)
            EXPECT_EQ(english_words(row.actual), std::vector<std::string>{}) << row.actual;
        else
            EXPECT_FALSE(has_japanese(row.actual)) << row.actual;
    }
}

class LanguageTest : public CMainWindowTest {
protected:
    // Runs once before any test of the suite, so every window is built with the translation
    // catalogs already chosen.
    static void SetUpTestSuite() {
        // As the program does at start-up, with the catalogs of the build.
        SetUpUiLanguage(CatalogDirsFor(BRENNIX_STAGE_DIR "/"));
    }
    const Texts& Expected() const { return expect_japanese() ? kJapanese : kEnglish; }

    // Runs the server check from the Help menu and answers its message box.
    void CheckServer(std::string* pText, std::string* pCaption) {
        // Every dialog except a message box satisfies the predicate and goes by without using a
        // step. The single step answers the message box with OK and records its text and caption.
        CDialogScript script;
        script.PassThrough([](wxDialog* d) { return !dynamic_cast<wxMessageDialog*>(d); });
        script.Add(CDialogScript::Message(wxID_OK, pText, pCaption));
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_SVRFILECHK));
        m_dlg->ProcessWindowEvent(event);
        // The check can finish after the event returns, so events are pumped until the step has
        // been used, with a bound of 20000.
        ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }, 20000));
        // Any dialog the script did not expect would be listed by Unexpected.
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
    // The page reports the language it sees under test.language, and its prefix must agree with
    // LANG.
    const std::string tag = Var("test.language");
    EXPECT_EQ(tag.rfind("ja", 0) == 0, expect_japanese()) << "navigator.language " << tag;
}

TEST_F(LanguageTest, HelpMenuToolTipAndMessageBoxes) {
    // Built without an update server.
    WriteInfo("<dataroot><VERSION_INFO><VERSION>1.2.0</VERSION><URL_VERSION_CHECK/>"
              "</VERSION_INFO></dataroot>");
    // The empty URL_VERSION_CHECK written above is what makes the server check find no server.
    Start();
    MakeReady();
    const Texts& want = Expected();
    EXPECT_EQ(m_dlg->GetMenuBar()->GetLabel(WxCommandId(ID_MENU_SVRFILECHK)).utf8_string(),
              want.svrFileChk);
    EXPECT_EQ(ToolBarOf(m_dlg)->GetToolShortHelp(WxCommandId(ID_TOOL_FILE_SAVEAS)).utf8_string(),
              want.saveAsTip);

    std::string text, caption;
    CheckServer(&text, &caption);
    EXPECT_EQ(text, want.noServer);
    EXPECT_EQ(caption, want.noServerCaption);
    // The no-server box adds no line to today's log.
    EXPECT_TRUE(ReadTodaysLogLines().empty());

    // A server that cannot be reached: the box in the user's language, the log as always.
    WriteInfo("<dataroot><VERSION_INFO><VERSION>1.2.0</VERSION><URL_VERSION_CHECK>"
              "http://127.0.0.1:" +
              std::to_string(closed_port()) + "/</URL_VERSION_CHECK></VERSION_INFO></dataroot>");
    // The same check again, now against a loopback port nobody listens on.
    CheckServer(&text, &caption);
    EXPECT_EQ(text, want.unreachable);
    EXPECT_EQ(caption, want.unreachableCaption);
    const auto lines = ReadTodaysLogLines();
    ASSERT_FALSE(lines.empty());
    // The log line names _SvrFileChk() and carries the Japanese text even when the box showed
    // English, because the log keeps texts as written.
    EXPECT_NE(lines.back().find("_SvrFileChk()"), std::string::npos);
    EXPECT_NE(lines.back().find("サーバに接続できないか、または、アップデート情報がありません。"),
              std::string::npos);
}

TEST_F(LanguageTest, EveryJapaneseTextShownHasItsEquivalent) {
    // The Japanese source strings: two from the string table, the Update caption, and the text and
    // caption of every server-check outcome listed below.
    std::vector<std::string> shown{LoadStringRes(ID_MENU_SVRFILECHK),
                                   LoadStringRes(ID_TOOL_FILE_SAVEAS), "更新"};
    for (int result :
         {SVRCHK_NEWEST, SVRCHK_FAILED, SVRCHK_NOSERVER, SVRCHK_UPDATE, SVRCHK_TIMEOUT}) {
        const SvrFileChkOutcome o = _SvrFileChkOutcome(result);
        shown.push_back(o.strText);
        shown.push_back(o.strCaption);
    }
    for (const std::string& s : shown) {
        // In Japanese, Tr returns the source string unchanged. In English the result must be
        // non-empty and pure ASCII, so an untranslated string fails on its first byte of 0x80 or
        // more.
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

TEST_F(LanguageTest, MenusToolbarAndTitle) {
    Start();
    wxMenuBar* bar = m_dlg->GetMenuBar();
    wxToolBar* tools = ToolBarOf(m_dlg);
    ASSERT_NE(tools, nullptr);
    // Menu labels carry the accelerator after a tab, as in New\tCtrl+N. Ctrl is in kNames and N is
    // a single letter, so the Japanese rows still give no English words.
    auto item = [&](int id) {
        return bar->FindItem(WxCommandId(id))->GetItemLabel().utf8_string();
    };
    auto label = [&](int id) { return tools->FindById(WxCommandId(id))->GetLabel().utf8_string(); };
    auto tip = [&](int id) { return tools->GetToolShortHelp(WxCommandId(id)).utf8_string(); };
    // clang-format off
    expect_shown({
        {"title", m_dlg->GetTitle().utf8_string(),
         "TARVOS-N シリーズ 機種選定システム", "TARVOS-N series Model Selection System"},
        {"File menu", bar->GetMenuLabel(0).utf8_string(), "ファイル(&F)", "&File"},
        {"Help menu", bar->GetMenuLabel(1).utf8_string(), "ヘルプ(&H)", "&Help"},
        {"New", item(ID_MENU_FILE_NEW), "新規作成\tCtrl+N", "New\tCtrl+N"},
        {"Open", item(ID_MENU_FILE_OPEN), "開く...\tCtrl+O", "Open...\tCtrl+O"},
        {"Save", item(ID_MENU_FILE_SAVE), "保存\tCtrl+S", "Save\tCtrl+S"},
        {"Save As", item(ID_MENU_FILE_SAVEAS), "名前を付けて保存...", "Save As..."},
        {"Exit", item(ID_MENU_EXIT), "終了", "Exit"},
        {"Version Information", item(ID_MENU_ABOUT), "バージョン情報", "Version Information"},
        {"server check", item(ID_MENU_SVRFILECHK),
         "サーバ上の更新ファイルの確認", "Check for Update Files on the Server"},
        {"New button", label(ID_TOOL_FILE_NEW), "新規作成", "New"},
        {"Open button", label(ID_TOOL_FILE_OPEN), "開く", "Open"},
        {"Save button", label(ID_TOOL_FILE_SAVE), "保存", "Save"},
        {"Save As button", label(ID_TOOL_FILE_SAVEAS), "名前を付けて保存", "Save As"},
        {"New tip", tip(ID_TOOL_FILE_NEW), "新規作成", "New"},
        {"Open tip", tip(ID_TOOL_FILE_OPEN), "開く", "Open"},
        {"Save tip", tip(ID_TOOL_FILE_SAVE), "保存", "Save"},
        {"Save As tip", tip(ID_TOOL_FILE_SAVEAS), "名前を付けて保存", "Save As"},
    });
    // clang-format on
}

TEST_F(LanguageTest, TheWholeVersionDialog) {
    Start();
    MakeReady();
    std::vector<Shown> rows;
    std::string terms;
    CDialogScript script;
    // The step runs while the About dialog is up; any other dialog is cancelled instead.
    script.Add([&](wxDialog* dlg) -> int {
        auto* about = dynamic_cast<CAboutDlg*>(dlg);
        if (!about)
            return wxID_CANCEL;
        // What the dialog fills in as it opens.
        about->InitDialog();
        auto text = [&](int id) {
            auto* p = dynamic_cast<wxStaticText*>(about->FindWindow(id));
            // An absent control reads as <missing>, which matches no expected text.
            return p ? p->GetLabelText().utf8_string() : std::string("<missing>");
        };
        auto* ok = dynamic_cast<wxButton*>(about->FindWindow(wxID_OK));
        auto* box = dynamic_cast<wxTextCtrl*>(about->FindWindow(IDC_USEAGREEMENT));
        // The terms are kept so they can be checked after the dialog has closed.
        terms = box ? box->GetValue().utf8_string() : "";
        // The texts fit their controls in either language.
        for (int id : {IDC_PRODUCT, IDC_VERSION, IDC_USEAGREEMENT_LABEL}) {
            // GetTextExtent, with the control's own font, measures the label, which must fit the
            // control's current width and height.
            auto* p = dynamic_cast<wxStaticText*>(about->FindWindow(id));
            int w = 0, h = 0;
            const wxFont font = p->GetFont();
            p->GetTextExtent(p->GetLabelText(), &w, &h, nullptr, nullptr, &font);
            EXPECT_LE(w, p->GetSize().x) << id;
            EXPECT_LE(h, p->GetSize().y) << id;
        }
        // clang-format off
        rows = {
            {"caption", about->GetTitle().utf8_string(), "バージョン情報", "Version Information"},
            {"product", text(IDC_PRODUCT),
             "TARVOS-N シリーズ 機種選定システム", "TARVOS-N series Model Selection System"},
            {"version", text(IDC_VERSION), "バージョン 1.2.0", "Ver. 1.2.0"},
            {"terms label", text(IDC_USEAGREEMENT_LABEL), "使用許諾", "Use Agreement"},
            {"button", ok ? ok->GetLabel().utf8_string() : "", "OK", "OK"},
        };
        // clang-format on
        return wxID_OK;
    });
    // The dialog runs inside this call, so the step has already run when the next line checks Left
    // without pumping events.
    wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_ABOUT));
    m_dlg->ProcessWindowEvent(event);
    ASSERT_EQ(script.Left(), 0u);
    // rows were filled inside the step and are checked only now, after the dialog is gone.
    expect_shown(rows);
    // The terms: their three parts in order, all of them in the user's language.
    const bool ja = expect_japanese();
    const std::string first = ja ? "本システムは、以下の使用条件をお読みになり"
                                 : "Please use this system only after reading";
    const std::string use = ja ? "\n\n<使用条件>\n1. " : "\n\n<Terms of Use>\n1. ";
    const std::string copyright = ja ? "\n\n<著作権>\n1. " : "\n\n<Copyright>\n1. ";
    // rfind at 0 checks that the terms begin with first.
    EXPECT_EQ(terms.rfind(first, 0), 0u) << terms;
    EXPECT_NE(terms.find(use), std::string::npos) << terms;
    EXPECT_LT(terms.find(use), terms.find(copyright)) << terms;
    // The fourth term names WebKitGTK together with its version, in the user's language.
    EXPECT_NE(
        terms.find(ja ? "4. 本システムの使用には WebKitGTK バージョン " : "4. WebKitGTK Version "),
        std::string::npos)
        << terms;
    if (ja)
        EXPECT_EQ(english_words(terms), std::vector<std::string>{}) << terms;
    else
        EXPECT_FALSE(has_japanese(terms)) << terms;
}

TEST_F(LanguageTest, SaveQuestionFileDialogsAndNothingToSave) {
    Start();
    MakeReady();
    // With this text as the page's answer, New treats the document as changed and asks about
    // saving. With the empty answer set further down, there is nothing to save.
    constexpr const char* kChanged = "<s><XML_PARA_VER>1</XML_PARA_VER>changed</s>";
    // x1.nsr exists, so choosing x1 in Save As leads to the replace question once the extension is
    // added.
    std::ofstream(m_dir / "x1.nsr") << "x";
    std::string question, questionCaption, replace, replaceCaption;
    std::vector<CFileChoice> choices;
    auto choose = [&](std::optional<std::string> answer) {
        // Each file step records the dialog's title and filter, then returns answer: a path to
        // choose, or nullopt to cancel. answer is captured by value because the step runs after
        // choose has returned.
        return CDialogScript::FileStep([&, answer](const CFileChoice& c) {
            choices.push_back(c);
            return answer;
        });
    };
    {
        // New with changes: the question, answered Yes; Save As, given a name without its
        // extension that exists; the replace question, answered No; Save As again, cancelled.
        SetVar("test.answer", kChanged);
        CDialogScript script;
        // Steps are consumed in the order they are added, matching the order the dialogs appear:
        // question, Save As, replace question, Save As again.
        script.Add(CDialogScript::Message(wxID_YES, &question, &questionCaption));
        script.Add(choose((m_dir / "x1").string()));
        script.Add(CDialogScript::Message(wxID_NO, &replace, &replaceCaption));
        script.Add(choose(std::nullopt));
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_NEW));
        m_dlg->ProcessWindowEvent(event);
        ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
        EXPECT_EQ(script.Unexpected(), std::vector<std::string>{});
    }
    {
        // Open with nothing to save: the Open dialog, cancelled.
        SetVar("test.answer", "");
        CDialogScript script;
        // With nothing to save, Open goes straight to its file dialog without a question.
        script.Add(choose(std::nullopt));
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_OPEN));
        m_dlg->ProcessWindowEvent(event);
        ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
        EXPECT_EQ(script.Unexpected(), std::vector<std::string>{});
    }
    std::string noData, noDataCaption;
    {
        // Save with nothing to save.
        CDialogScript script;
        // test.answer is still empty from the previous block, so Save finds no data and shows this
        // box.
        script.Add(CDialogScript::Message(wxID_OK, &noData, &noDataCaption));
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVE));
        m_dlg->ProcessWindowEvent(event);
        ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
        EXPECT_EQ(script.Unexpected(), std::vector<std::string>{});
    }
    // Three file dialogs in all: Save As, Save As again after No, and Open.
    ASSERT_EQ(choices.size(), 3u);
    // clang-format off
    expect_shown({
        {"question", question,
         "untitled.nsr ファイルの内容は変更されています。\n変更を保存しますか？",
         "The content in the untitled.nsr file has changed. \nDo you want to save the changes ?"},
        {"question caption", questionCaption, "保存", "Save"},
        {"Save As title", choices[0].strTitle, "名前を付けて保存", "Save As"},
        {"Save As filter", choices[0].strWildcard,
         "TARVOS-N シリーズ 機種選定システム データ(*.nsr)|*.nsr",
         "TARVOS-N series Model Selection System Data(*.nsr)|*.nsr"},
        {"replace question", replace, "x1.nsr は既に存在します。\n上書きしますか？",
         "x1.nsr already exists.\nDo you want to replace it?"},
        {"replace caption", replaceCaption, "名前を付けて保存", "Save As"},
        {"Save As title again", choices[1].strTitle, "名前を付けて保存", "Save As"},
        {"Open title", choices[2].strTitle, "開く", "Open"},
        {"Open filter", choices[2].strWildcard,
         "TARVOS-N シリーズ 機種選定システム データ(*.nsr)|*.nsr|すべてのファイル|*",
         "TARVOS-N series Model Selection System Data(*.nsr)|*.nsr|All Files|*"},
        {"nothing to save", noData, "保存するデータがありません。", "There is no data to save."},
        {"nothing to save caption", noDataCaption, "保存", "Save"},
    });
    // clang-format on
}

TEST_F(LanguageTest, ErrorsShownInTheLanguageLoggedAsWritten) {
    // A file named on the command line that is not there.
    const std::string missing = (m_dir / "missing.nsr").string();
    std::string notFound, notFoundCaption, saveFailed, saveFailedCaption;
    {
        CDialogScript script;
        script.Add(CDialogScript::Message(wxID_OK, &notFound, &notFoundCaption));
        // The missing file is given on the command line, so the error box appears during start-up.
        Start({missing});
        MakeReady();
        ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    }
    // The log is read now, before the save failure adds its own lines, so its last line is the
    // not-found record.
    const auto notFoundLog = ReadTodaysLogLines();
    // A save into a "folder" that is a file.
    std::ofstream(m_dir / "plain") << "x";
    // plain is a regular file, so no file can be created under it and the save fails.
    const std::string target = (m_dir / "plain" / "x.nsr").string();
    {
        SetVar("test.answer", "<s><XML_PARA_VER>1</XML_PARA_VER>data</s>");
        CDialogScript script;
        script.Add(CDialogScript::File(target));
        script.Add(CDialogScript::Message(wxID_OK, &saveFailed, &saveFailedCaption));
        wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVEAS));
        m_dlg->ProcessWindowEvent(event);
        ASSERT_TRUE(PumpUntil([&] { return script.Left() == 0; }));
    }
    // The path is the user's, in whatever language: the text after it.
    ASSERT_EQ(notFound.rfind(missing, 0), 0u) << notFound;
    // The head is everything before the blank line that introduces the path, as in Processing
    // cannot be continued.(#2001) followed by two line feeds, the path, a colon and a line feed.
    const std::string failedHead = saveFailed.substr(0, saveFailed.find("\n\n" + target + ":\n"));
    // clang-format off
    expect_shown({
        {"not found", notFound.substr(missing.size()),
         "\nファイルが見つかりません。\nファイル名を確認して、もう一度やり直してください。",
         "\nFile not found.\nCheck the file name and try again."},
        {"not found caption", notFoundCaption, "エラー", "Error"},
        {"save failed", failedHead, "処理を続行できません。(#2001)",
         "Processing cannot be continued.(#2001)"},
        {"save failed caption", saveFailedCaption, "エラー", "Error"},
    });
    // clang-format on
    // Then the file and why it could not be written, in the C library's words for the locale.
    const std::string why = saveFailed.substr(saveFailed.find(target + ":\n") + target.size() + 2);
    // why starts target.size() + 2 bytes past the path's start, after the colon and line feed. Its
    // first words come from the C library's messages for the locale.
    EXPECT_EQ(why.rfind(expect_japanese() ? "開けません: " : "cannot open: ", 0), 0u) << why;
    if (expect_japanese())
        EXPECT_EQ(english_words(why), std::vector<std::string>{}) << why;
    else
        EXPECT_FALSE(has_japanese(why)) << why;
    // The log has the texts as written, whatever the language.
    ASSERT_FALSE(notFoundLog.empty());
    // The read failure is logged under CryptUtil.ReadDataFile() with its Japanese text, whatever
    // the language.
    EXPECT_NE(notFoundLog.back().find(",CryptUtil.ReadDataFile(),"), std::string::npos);
    EXPECT_NE(notFoundLog.back().find("復号化取得処理に失敗しました。"), std::string::npos);
    bool saveLogged = false;
    // The save's record need not be the last line, so every line is searched for one from
    // CryptUtil.CreateDataFile() carrying the coded message.
    for (const std::string& line : ReadTodaysLogLines())
        saveLogged = saveLogged ||
                     (line.find(",CryptUtil.CreateDataFile(),") != std::string::npos &&
                      line.find("Processing cannot be continued.(#2001)") != std::string::npos);
    EXPECT_TRUE(saveLogged);
}

TEST_F(LanguageTest, TheEngineNoticeAndTheStartUpFailure) {
    std::vector<Shown> rows;
    CDialogScript script;
    // The engine is missing: the notice.
    script.Add([&](wxDialog* dlg) -> int {
        // The first step expects the engine notice; any other dialog is cancelled.
        auto* notice = dynamic_cast<CFlashCheckDlg*>(dlg);
        if (!notice)
            return wxID_CANCEL;
        // TransferDataToWindow fills the labels before they are read.
        notice->TransferDataToWindow();
        auto text = [&](int id) {
            auto* p = dynamic_cast<wxStaticText*>(notice->FindWindow(id));
            return p ? p->GetLabelText().utf8_string() : std::string("<missing>");
        };
        auto* ok = dynamic_cast<wxButton*>(notice->FindWindow(wxID_OK));
        // The expected notices embed the minimum version as EngineVersionText renders it.
        const std::string v = EngineVersionText(kMinEngineVersion);
        // clang-format off
        rows = {
            {"caption", notice->GetTitle().utf8_string(),
             "TARVOS-N シリーズ 機種選定システム", "TARVOS-N series Model Selection System"},
            {"notice", text(IDC_ERRMSG),
             "このアプリケーションを使用するには WebKitGTK " + v + " 以降が必要です。\n\n"
             "下のアイコンから WebKitGTK を入手してください。",
             "To use this application WebKitGTK " + v + " or later is required. \n\n"
             "Please obtain WebKitGTK from the following  icon."},
            {"trade mark", text(IDC_TRADE_MARK),
             "WebKitGTK は WebKit ウェブエンジンの GTK 版で、GNU LGPL および BSD ライセンスで"
             "提供されるフリーソフトウェアです。",
             "WebKitGTK is free software, the GTK port of the WebKit web engine, licensed under "
             "the GNU LGPL and BSD licenses."},
            {"button", ok ? ok->GetLabel().utf8_string() : "", "OK", "OK"},
        };
        // clang-format on
        return wxID_OK;
    });
    // The engine is there but its view cannot be made: the coded report.
    std::string failure, failureCaption;
    script.Add(CDialogScript::Message(wxID_OK, &failure, &failureCaption));
    CEngineProbe missing;
    // With a probe that finds no engine, the check shows the notice, which uses the first step,
    // and returns -1.
    EXPECT_EQ(CheckFlashPlayerVersion(nullptr, missing), -1);
    // Called with no parent window; it shows the coded report, which uses the second step.
    ReportPlayerCreateFailure(nullptr, kCreateFailed);
    // Both steps ran inside the two calls above, without pumping events.
    EXPECT_EQ(script.Left(), 0u);
    rows.push_back({"failure caption", failureCaption, "エラー", "Error"});
    // The report shows only the code, identical in both languages.
    rows.push_back({"failure", failure, "(#3001)", "(#3001)"});
    expect_shown(rows);
}

} // namespace
