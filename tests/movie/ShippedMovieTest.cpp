// The shipped selection movie under the real host: the movie contract end to end.

#include "tests/support/DataFileText.h"
#include "tests/support/MainWindowFixture.h"

#include "app/Resource.h"
#include "data/CryptUtil.h"
#include "tests/support/PageScript.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <wx/webview.h>

namespace {

// A selection as the movie writes it (catalog 2.3).
constexpr const char* kSelection =
    "<BrennixSelection><XML_PARA_VER>1</XML_PARA_VER><catalog id=\"TARVOS-N\" version=\"2.3\"/>"
    "<code>TNR-?-?-?-?-?-?-R3</code><choices><choice step=\"type\" option=\"R\"/>"
    "<choice step=\"cable\" option=\"R3\"/></choices><requirements><requirement id=\"load\" "
    "unit=\"kg\">12.5</requirement><requirement id=\"orientation\">V</requirement></requirements>"
    "<notes>&#xC4;&amp;&#xA;</notes></BrennixSelection>";

// A complete sizing: 20 kg vertical at 300 mm/s over 400 mm, 2 m/s², 20 000 km.
constexpr const char* kSized =
    "<BrennixSelection><XML_PARA_VER>1</XML_PARA_VER><catalog id=\"TARVOS-N\" version=\"2.3\"/>"
    "<code>TNR-63-10-400-A2-A-B-0</code><choices><choice step=\"type\" option=\"R\"/>"
    "<choice step=\"size\" option=\"63\"/><choice step=\"lead\" option=\"10\"/>"
    "<choice step=\"stroke\" option=\"400\"/><choice step=\"motor\" option=\"A2\"/>"
    "<choice step=\"mounting\" option=\"A\"/><choice step=\"brake\" option=\"B\"/>"
    "<choice step=\"cable\" option=\"0\"/></choices><requirements><requirement id=\"load\" "
    "unit=\"kg\">20</requirement><requirement id=\"speed\" unit=\"mm/s\">300</requirement>"
    "<requirement id=\"stroke\" unit=\"mm\">400</requirement><requirement "
    "id=\"orientation\">V</requirement><requirement id=\"accel\" unit=\"m/s&#xB2;\">2</requirement>"
    "<requirement id=\"life\" unit=\"km\">20000</requirement><requirement id=\"overhang\" "
    "unit=\"mm\">0</requirement></requirements><notes>sized</notes></BrennixSelection>";

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

class ShippedMovieTest : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        std::filesystem::copy_file(BRENNIX_STAGE_DIR "/Brennix.html", m_dir / "Brennix.html",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Starts the window and waits until the movie says it has loaded.
    void StartReady(const std::vector<std::string>& args = {}) {
        Start(args, false);
        ASSERT_TRUE(PumpUntil([&] { return CommandsEnabled(m_dlg); }, 30000));
    }

    // Asks the movie for its data the way Save does, and returns what it answered.
    std::string AskForData() {
        std::string answer;
        const int before = m_nMovieAnswers;
        const auto handlers = m_dlg->GetPlayer().GetEventHandlers();
        m_dlg->GetPlayer().SetEventHandlers(
            [&](const std::string& command, const std::string&) {
                answer = command;
                ++m_nMovieAnswers;
            },
            handlers.second);
        m_dlg->GetPlayer().SetVariable("_level0.LoadSave.exFunc.nSave", "1");
        EXPECT_TRUE(PumpUntil([&] { return m_nMovieAnswers > before; }));
        RoundTrip(); // a second answer would have arrived before the reply
        EXPECT_EQ(m_nMovieAnswers, before + 1) << "the movie must answer exactly once";
        m_dlg->GetPlayer().SetEventHandlers(handlers.first, handlers.second);
        return answer;
    }
};

} // namespace

TEST_F(ShippedMovieTest, LoadsAsksForTheNetworkAndAnswersOnce) {
    const auto start = std::chrono::steady_clock::now();
    StartReady();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("start to enabled commands: %lld ms\n", static_cast<long long>(ms));
    EXPECT_TRUE(PumpUntil([&] { return m_desktop->m_nNetworkAsked == 1; }));
    // A fresh selection has nothing to save.
    EXPECT_EQ(AskForData(), "");
}

TEST_F(ShippedMovieTest, TakesASavedTextBackAndHandsOverTheSameBytes) {
    StartReady();
    LoadIntoMovie(kSelection);
    EXPECT_EQ(AskForData(), kSelection);

    // Starting anew empties the selection.
    m_dlg->GetPlayer().SetVariable("_level0.LoadSave.exFunc.nNew", "1");
    EXPECT_EQ(AskForData(), "");

    // A text that is not the movie's leaves the selection as it was.
    LoadIntoMovie(kSelection);
    LoadIntoMovie("<other>not ours</other>");
    EXPECT_EQ(AskForData(), kSelection);
}

TEST_F(ShippedMovieTest, OpensTheCommandLineFileSavesItUnderANewNameAndExitsWithoutAQuestion) {
    const std::string source = (m_dir / "given.nsr").string();
    const std::string target = (m_dir / "copy.nsr").string();
    ASSERT_TRUE(write_plain(source, kSelection));
    StartReady({source});
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetDocument().GetFilePath() == source; }));
    EXPECT_EQ(AskForData(), kSelection);

    CDialogScript script;
    script.Add(CDialogScript::File(target));
    wxCommandEvent saveAs(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVEAS));
    m_dlg->ProcessWindowEvent(saveAs);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetDocument().GetFilePath() == target; }));
    EXPECT_TRUE(script.Unexpected().empty());

    const std::string decoded =
        run(std::string(BRENNIX_STAGE_DIR "/nsrtool decode '") + target + "'");
    EXPECT_EQ(decoded, kSelection);

    // The data did not change since the save: closing asks nothing.
    m_dlg->Close();
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }));
    EXPECT_TRUE(script.Unexpected().empty());
}

// A file the movie refuses (made with a newer catalog) never becomes the document: after a
// change, Save asks for a name, and the refused file keeps every byte.
TEST_F(ShippedMovieTest, AFileOfANewerCatalogIsRefusedAndNeverOverwritten) {
    std::string newer = kSelection;
    const auto at = newer.find("version=\"");
    newer.replace(at, newer.find('"', at + 9) - at + 1, "version=\"99.0\"");
    const std::string refused = (m_dir / "newer.nsr").string();
    const std::string saved = (m_dir / "saved.nsr").string();
    ASSERT_TRUE(write_plain(refused, newer));
    std::string before;
    {
        std::ifstream in(refused, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    StartReady();

    CDialogScript script;
    script.Add(CDialogScript::File(refused));
    wxCommandEvent open(wxEVT_MENU, WxCommandId(ID_MENU_FILE_OPEN));
    m_dlg->ProcessWindowEvent(open);
    ASSERT_TRUE(
        PumpUntil([&] { return script.Left() == 0 && !m_dlg->GetDocument().IsLoadPending(); }));
    EXPECT_EQ(m_dlg->GetDocument().GetFilePath(), "");

    // The user changes something, then saves.
    // (Not through wxWebView::RunScript: it wraps the script in eval(), which the movie's
    // policy refuses.)
    std::string ignored;
    ASSERT_TRUE(RunPageScript(m_dlg->GetPlayer().GetView(),
                              "BX.app.session.setNotes('changed after a refused file'),'ok'",
                              &ignored, 5000));
    CDialogScript::FileSeen seen;
    script.Add(CDialogScript::File(saved, wxID_OK, &seen));
    wxCommandEvent save(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVE));
    m_dlg->ProcessWindowEvent(save);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetDocument().GetFilePath() == saved; }));
    EXPECT_TRUE(seen.bSave) << "Save must ask for a name";
    EXPECT_TRUE(script.Unexpected().empty());

    std::string after;
    {
        std::ifstream in(refused, std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(after, before);
    const std::string decoded =
        run(std::string(BRENNIX_STAGE_DIR "/nsrtool decode '") + saved + "'");
    EXPECT_NE(decoded.find("changed after a refused file"), std::string::npos);
}

// A full selection with the sizing requirements goes into a file and comes back the same,
// in a second run of the program as well.
TEST_F(ShippedMovieTest, AFullSizingIsSavedAndReopenedUnchanged) {
    const std::string first = (m_dir / "sized.nsr").string();
    StartReady();
    LoadIntoMovie(kSized);
    ASSERT_EQ(AskForData(), kSized);

    CDialogScript script;
    script.Add(CDialogScript::File(first));
    wxCommandEvent saveAs(wxEVT_MENU, WxCommandId(ID_MENU_FILE_SAVEAS));
    m_dlg->ProcessWindowEvent(saveAs);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetDocument().GetFilePath() == first; }));
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(run(std::string(BRENNIX_STAGE_DIR "/nsrtool decode '") + first + "'"), kSized);

    m_dlg->Close();
    ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
    StartReady({first});
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetDocument().GetFilePath() == first; }));
    EXPECT_EQ(AskForData(), kSized);
}

// What a file opened from the command line becomes. Files as large as a data file may be that
// hold more than the catalog can mean are refused and leave an untitled document; a file of an
// older catalog is the document, changed only when its migration really changed something.
TEST_F(ShippedMovieTest, AnOpenedFileIsTheDocumentOnlyAsFarAsItMeansSomething) {
    std::string older = kSelection;
    older.replace(older.find("2.3"), 3, "2.1");
    std::string replaced = older;
    replaced.replace(replaced.find("version=\"2.1\""), 13, "version=\"2.0\"");
    replaced.replace(replaced.find("option=\"R3\""), 11, "option=\"10\"");
    struct SCase {
        const char* what;
        std::string text;
        bool taken; // the file is the document
        bool asks;  // closing asks whether to save
    };
    const SCase cases[] = {
        {"100,000 steps that no longer exist",
         Catalog21(Repeated(100000, "<choice step=\"gone", "\" option=\"A\"/>"), "", ""), false,
         false},
        {"100,000 unknown requirements",
         Catalog21("", Repeated(100000, "<requirement id=\"q", "\">1</requirement>"), ""), false,
         false},
        {"one 4 MB value", Catalog21("", "", std::string(4000000, 'x')), false, false},
        {"an older catalog, nothing to change", older, true, false},
        {"an older catalog, an option replaced", replaced, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (m_dir / "opened.nsr").string();
        ASSERT_TRUE(write_plain(path, c.text));
        StartReady({path});
        ASSERT_TRUE(PumpUntil([&] { return !m_dlg->GetDocument().IsLoadPending(); }));
        EXPECT_EQ(m_dlg->GetDocument().GetFilePath(), c.taken ? path : "");
        if (c.taken && !c.asks) {
            EXPECT_EQ(AskForData(), c.text) << "handed back as opened";
        }

        CDialogScript script;
        std::string question;
        if (c.asks)
            script.Add(CDialogScript::Message(wxID_NO, &question));
        m_dlg->Close();
        ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_TRUE(script.Unexpected().empty());
        if (c.asks) {
            EXPECT_NE(question.find("opened.nsr"), std::string::npos) << question;
        }
    }
}
