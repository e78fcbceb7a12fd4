// The movie player's requirement check and its notice, on a real display.

#include "dialogs/FlashCheckDlg.h"
#include "app/Resource.h"
#include "dialogs/DialogUtil.h"
#include "dialogs/PlayerCheck.h"
#include "tests/support/GuiTest.h"
#include "tests/support/LogTail.h"
#include "tests/support/TestDesktop.h"

#include "tests/dialogs/EngineProbe.h"

#include <gtest/gtest.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

namespace {

// Records the notice instead of showing it.
class CExpectNotice : public wxExpectModalBase<CFlashCheckDlg> {
public:
    // Both pointers are written through without a check, so they must point at strings that
    // outlive the wxTEST_DIALOG call.
    CExpectNotice(std::string* pErrMsg, std::string* pTradeMark)
        : m_pErrMsg(pErrMsg), m_pTradeMark(pTradeMark) {}

protected:
    // Runs in place of the modal loop when wxTEST_DIALOG meets a CFlashCheckDlg; it copies the two
    // texts the code under test put into the dialog before showing it, and returns wxID_OK as if
    // OK had been pressed.
    int OnInvoked(CFlashCheckDlg* dlg) const override {
        *m_pErrMsg = dlg->m_strErrMsg;
        *m_pTradeMark = dlg->m_strTradeMark;
        return wxID_OK;
    }

private:
    std::string* m_pErrMsg;
    std::string* m_pTradeMark;
};

// Fails the test for any modal dialog, and dismisses it so nothing waits for a user.
class CNoDialog : public wxModalDialogHook {
public:
    // Registering here and unregistering in the destructor ties the hook to this object's scope,
    // so every ShowModal made while it lives reaches Enter.
    CNoDialog() { Register(); }
    ~CNoDialog() override { Unregister(); }

protected:
    // Any return other than wxID_NONE keeps the dialog from being shown and becomes ShowModal's
    // result, so the code under test goes on with wxID_CANCEL after the failure is recorded.
    int Enter(wxDialog* dlg) override {
        ADD_FAILURE() << "unexpected dialog \"" << dlg->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// CR and LF become spaces and runs of spaces shrink to one, so texts compare equal whatever
// wrapping a control added; for example "a\r\n b" gives "a   b" and then "a b".
std::string words(const wxString& s) {
    std::string out;
    for (wxUniChar c : s)
        out += (c == '\n' || c == '\r') ? ' ' : static_cast<char>(c.GetValue());
    std::string squeezed;
    for (char c : out)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' '))
            squeezed += c;
    return squeezed;
}

} // namespace

// An absent engine and one at 2.35.9 both get the notice; with 2.36.0 passing in
// RecentEngineGoesOnSilently, the two tests bracket the accepted limit.
TEST(PlayerCheck, NoticeWhenTheEngineIsMissingOrTooOld) {
    const CEngineProbe probes[] = {probe(false, {}), probe(true, {2, 35, 9})};
    for (const auto& p : probes) {
        ClearTodaysLog();
        std::string errMsg, tradeMark;
        int result = 0;
        // wxTEST_DIALOG runs the call and requires the listed modal dialog to appear;
        // CExpectNotice answers it, so the notice is never really shown.
        wxTEST_DIALOG(result = CheckFlashPlayerVersion(nullptr, p),
                      CExpectNotice(&errMsg, &tradeMark));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errMsg, PlayerNoticeText());
        EXPECT_EQ(tradeMark, PlayerTradeMarkText());
        // The notice path writes nothing to the day's log, unlike the creation failures below.
        EXPECT_TRUE(ReadTodaysLogLines().empty());
    }
}

// Each creation code gives one "(#3001)" error box and exactly one log record of eight columns.
TEST(PlayerCheck, OtherCreationFailureIsReported3001) {
    for (int code : {kCreateNoObject, kCreateFailed}) {
        SCOPED_TRACE(code);
        ClearTodaysLog();
        std::string text, caption;
        long style = 0;
        // The box comes, and never the notice (an unexpected dialog fails the test).
        wxTEST_DIALOG(ReportPlayerCreateFailure(nullptr, code),
                      CExpectMessage(wxID_OK, &text, &caption, &style));
        EXPECT_EQ(text, "(#3001)");
        EXPECT_EQ(caption, "Error");
        EXPECT_TRUE(style & wxICON_ERROR);
        const auto lines = ReadTodaysLogLines();
        ASSERT_EQ(lines.size(), 1u);
        // Column 1 is all zeros, column 2 the code passed in, 5 and 6 the names written by the
        // report, 7 empty; columns 0, 3 and 4 are not checked.
        const auto cols = SplitLogRecord(lines[0]);
        ASSERT_EQ(cols.size(), 8u) << lines[0];
        EXPECT_EQ(cols[1], "00000000");
        EXPECT_EQ(cols[2], std::to_string(code));
        EXPECT_EQ(cols[5], "CBrennixDlg::CheckFlashPlayerVersion()");
        EXPECT_EQ(cols[6], "OleCreate()");
        EXPECT_EQ(cols[7], "");
    }
}

TEST(PlayerCheck, RecentEngineGoesOnSilently) {
    ClearTodaysLog();
    // Any box or notice fails the test through the hook, so a 0 result alone would not be enough.
    CNoDialog noDialog;
    EXPECT_EQ(CheckFlashPlayerVersion(nullptr, probe(true, {2, 36, 0})), 0);
    EXPECT_TRUE(ReadTodaysLogLines().empty());
}

// This machine's WebKitGTK is what the package depends on: present, creatable, recent.
TEST(PlayerCheck, ThisMachinesEngineIsAccepted) {
    // Probes the engine installed on this machine; on failure both version texts are printed.
    const CEngineProbe p = ProbeWebEngine();
    EXPECT_TRUE(p.bBackendAvailable);
    EXPECT_TRUE(IsEngineRecentEnough(p.version))
        << EngineVersionText(p.version) << " is older than "
        << EngineVersionText(kMinEngineVersion);
    CNoDialog noDialog;
    EXPECT_EQ(CheckFlashPlayerVersion(nullptr), 0);
}

class FlashCheckDlgTest : public testing::Test {
protected:
    void SetUp() override {
        // The same texts the check passes to the notice, set before any test shows the dialog.
        m_dlg.m_strErrMsg = PlayerNoticeText();
        m_dlg.m_strTradeMark = PlayerTradeMarkText();
    }

    // Declared before m_opened and m_dlg: members are built in declaration order and destroyed in
    // reverse, so m_opened binds to a desktop that already exists and outlives the dialog.
    CTestDesktopScope m_desktop; // no browser starts
    std::vector<std::string>& m_opened = m_desktop->m_opened;
    CFlashCheckDlg m_dlg;
};

// Clicking the badge opens the download page each time and leaves the notice open; OK ends it.
TEST_F(FlashCheckDlgTest, BadgeOpensThePageAndTheNoticeStays) {
    bool checked = false;
    // CallAfter queues the lambda, which then runs inside ShowModal's event loop while the dialog
    // is modal; the closing click on OK is what lets ShowModal return.
    m_dlg.CallAfter([&] {
        wxWindow* badge = m_dlg.FindWindow(IDC_GETPLAYER);
        ASSERT_NE(badge, nullptr);
        PumpUntil([&] { return badge->IsShownOnScreen(); });
        wxUIActionSimulator sim;
        for (int click = 1; click <= 2; ++click) {
            // (44, 15) is near the middle of the 88 x 31 badge; each click must add exactly one
            // more opened address within 3 seconds, and the dialog must stay modal.
            ASSERT_TRUE(MovePointer(sim, badge->ClientToScreen(wxPoint(44, 15))));
            sim.MouseClick();
            EXPECT_TRUE(PumpUntil([&] { return m_opened.size() == std::size_t(click); }, 3000));
            EXPECT_TRUE(m_dlg.IsModal());
        }
        // A press on the badge released elsewhere is no click.
        ASSERT_TRUE(MovePointer(sim, badge->ClientToScreen(wxPoint(44, 15))));
        // Waiting for the button state after press and after release keeps the events in order, so
        // the release really lands outside the badge.
        sim.MouseDown();
        ASSERT_TRUE(WaitLeftButton(true));
        ASSERT_TRUE(MovePointer(sim, m_dlg.ClientToScreen(wxPoint(2, 2))));
        sim.MouseUp();
        ASSERT_TRUE(WaitLeftButton(false));
        EXPECT_EQ(m_opened.size(), 2u);
        checked = true;
        ASSERT_TRUE(MovePointer(sim, m_dlg.FindWindow(wxID_OK)->GetScreenRect().GetPosition() +
                                         wxPoint(5, 5)));
        sim.MouseClick();
    });
    EXPECT_EQ(m_dlg.ShowModal(), wxID_OK);
    EXPECT_TRUE(checked);
    // Two clicks gave two identical entries; the press released elsewhere added none.
    EXPECT_EQ(m_opened,
              (std::vector<std::string>{"https://webkitgtk.org/", "https://webkitgtk.org/"}));
}

TEST_F(FlashCheckDlgTest, NoticeLayoutFontsAndIcon) {
    m_dlg.Show();
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.IsShownOnScreen(); }));
    EXPECT_EQ(m_dlg.GetTitle(), "TARVOS-N series Model Selection System");
    // The expected size is given in dialog units and converted with the dialog's own font.
    EXPECT_EQ(m_dlg.GetClientSize(), m_dlg.ConvertDialogToPixels(wxSize(271, 128)));

    auto* notice = dynamic_cast<wxStaticText*>(m_dlg.FindWindow(IDC_ERRMSG));
    auto* mark = dynamic_cast<wxStaticText*>(m_dlg.FindWindow(IDC_TRADE_MARK));
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(mark, nullptr);
    // The texts, whatever line breaks the control's width adds.
    EXPECT_EQ(words(notice->GetLabelText()),
              "To use this application WebKitGTK 2.36 or later is required. Please obtain "
              "WebKitGTK from the following icon.");
    EXPECT_EQ(words(mark->GetLabelText()), words(wxString::FromUTF8(PlayerTradeMarkText())));

    // Each text control with the largest cell height allowed; the measured height may be up to 2
    // pixels less.
    const struct {
        wxStaticText* ctrl;
        int cell;
    } texts[] = {{notice, 14}, {mark, 10}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.cell);
        const wxFont font = t.ctrl->GetFont();
        EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_MEDIUM);
        const int cell = MeasureCellHeight(font, &m_dlg);
        EXPECT_LE(cell, t.cell);
        EXPECT_GE(cell, t.cell - 2);
        // Wrapped, the text fits its control.
        int w = 0, h = 0;
        // GetLabel keeps the line breaks the wrapping added, so this extent in the control's own
        // font is the size of the wrapped block.
        m_dlg.GetTextExtent(t.ctrl->GetLabel(), &w, &h, nullptr, nullptr, &font);
        EXPECT_LE(w, t.ctrl->GetSize().x);
        EXPECT_LE(h, t.ctrl->GetSize().y);
    }

    // The badge control takes the pixel size of its 88 x 31 bitmap.
    EXPECT_EQ(m_dlg.FindWindow(IDC_GETPLAYER)->GetSize(), wxSize(88, 31));
    auto* icon = dynamic_cast<wxStaticBitmap*>(m_dlg.FindWindow(IDC_ERRICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->GetBitmap().IsOk());

    // A wxRect built from a size sits at the origin, so this checks that each child lies wholly
    // inside the client area.
    const wxRect client(m_dlg.GetClientSize());
    for (wxWindow* child : m_dlg.GetChildren())
        EXPECT_TRUE(client.Contains(child->GetRect())) << child->GetId();
}
