#pragma once

// Helpers for tests of real windows (run under Xvfb when there is no display).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

// Runs the event loop until pred() holds or the time-out passes; returns pred().
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

// Runs the event loop for a while: for stimuli that are about time (a user who reads a box
// for a while, closes at varied moments), never to wait for an effect.
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Moves the pointer through the X server and waits until it is there.
inline bool MovePointer(wxUIActionSimulator& sim, const wxPoint& at) {
    sim.MouseMove(at);
    return PumpUntil([&] { return wxGetMousePosition() == at; }, 3000);
}

// Waits until the X server has the left button in the given state and the window has
// handled the events so far.
inline bool WaitLeftButton(bool down) {
    return PumpUntil([&] { return wxGetMouseState().LeftIsDown() == down && !wxTheApp->Pending(); },
                     3000);
}

// Runs the event loop until a timer of intervalMs, started now, has fired n times: a periodic
// timer of the window with that interval has by then had its turns too, so a check that it
// did nothing cannot pass merely by being early.
inline bool PumpTicks(int intervalMs, int n) {
    wxTimer timer;
    int fired = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++fired; });
    timer.Start(intervalMs);
    return PumpUntil([&] { return fired >= n; }, intervalMs * n * 20);
}

// Notes a message box's text, caption and style where asked.
inline void RecordMessageBox(const wxMessageDialog& box, std::string* pText, std::string* pCaption,
                             long* pStyle = nullptr) {
    if (pText)
        *pText = box.GetMessage().utf8_string();
    if (pCaption)
        *pCaption = box.GetTitle().utf8_string();
    if (pStyle)
        *pStyle = box.GetMessageDialogStyle();
}

// A scripted message box that also records its text, caption and style.
class CExpectMessage : public wxExpectModalBase<wxMessageDialog> {
public:
    CExpectMessage(int answer, std::string* pText = nullptr, std::string* pCaption = nullptr,
                   long* pStyle = nullptr)
        : m_answer(answer), m_pText(pText), m_pCaption(pCaption), m_pStyle(pStyle) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        RecordMessageBox(*dlg, m_pText, m_pCaption, m_pStyle);
        return m_answer;
    }

private:
    int m_answer;
    std::string* m_pText;
    std::string* m_pCaption;
    long* m_pStyle;
};

// Reads the lines of today's error log in the test's temporary folder.
std::vector<std::string> ReadTodaysLogLines();
// Removes today's error log so a test sees only its own lines.
void ClearTodaysLog();

#include "app/DesktopServices.h"
#include <deque>
#include <optional>
#include <variant>
#include <wx/modalhook.h>

// Answers the modal dialogs a test expects, in order: message boxes through wx's modal hook,
// file dialogs through the test desktop (CTestDesktop), which hands its file questions to the
// script in force. A dialog nobody expected is cancelled (never left on the screen to hang
// the test) and noted in Unexpected().
class CDialogScript : public wxModalDialogHook {
public:
    using Step = std::function<int(wxDialog*)>;
    using FileStep = std::function<std::optional<std::string>(const CFileChoice&)>;

    CDialogScript() : m_pPrevious(Active()) {
        Register();
        Active() = this;
    }
    ~CDialogScript() override {
        Unregister();
        Active() = m_pPrevious;
    }
    // The script the test desktop asks about file dialogs, or nullptr.
    static CDialogScript*& Active() {
        static CDialogScript* s_pActive = nullptr;
        return s_pActive;
    }

    void Add(Step step) { m_steps.emplace_back(std::move(step)); }
    void Add(FileStep step) { m_steps.emplace_back(std::move(step)); }
    // Dialogs for which pred holds are shown as usual and counted, without using a step
    // (a progress window that may or may not appear, say).
    void PassThrough(std::function<bool(wxDialog*)> pred) { m_passThrough = std::move(pred); }
    int PassedThrough() const { return m_nPassed; }
    std::size_t Left() const { return m_steps.size(); }
    const std::vector<std::string>& Unexpected() const { return m_unexpected; }

    // A message box: answers it and records its text and caption.
    static Step Message(int answer, std::string* pText = nullptr, std::string* pCaption = nullptr) {
        return [=](wxDialog* dlg) -> int {
            auto* box = dynamic_cast<wxMessageDialog*>(dlg);
            if (!box)
                return wxID_CANCEL;
            RecordMessageBox(*box, pText, pCaption);
            return answer;
        };
    }

    struct FileSeen {
        bool bSave = false;
        std::string strName, strDir, strWildcard;
        bool bOverwritePrompt = false;
    };
    // A file dialog: records how it was set up, then chooses path (or cancels).
    static FileStep File(const std::string& path, int answer = wxID_OK, FileSeen* pSeen = nullptr) {
        return [=](const CFileChoice& choice) -> std::optional<std::string> {
            if (pSeen) {
                pSeen->bSave = choice.bSave;
                pSeen->strName = choice.strName;
                pSeen->strDir = choice.strDir;
                pSeen->strWildcard = choice.strWildcard;
                pSeen->bOverwritePrompt = choice.bSave && choice.bConfirmReplace;
            }
            if (answer != wxID_OK)
                return std::nullopt;
            return path;
        };
    }

    // A file dialog the program asked of the desktop.
    std::optional<std::string> AnswerFile(const CFileChoice& choice) {
        if (m_steps.empty() || !std::holds_alternative<FileStep>(m_steps.front())) {
            m_unexpected.push_back(choice.strTitle);
            if (!m_steps.empty())
                m_steps.pop_front();
            return std::nullopt;
        }
        FileStep step = std::get<FileStep>(std::move(m_steps.front()));
        m_steps.pop_front();
        return step(choice);
    }

protected:
    int Enter(wxDialog* dlg) override {
        if (m_passThrough && m_passThrough(dlg)) {
            ++m_nPassed;
            return wxID_NONE;
        }
        if (m_steps.empty()) {
            std::string what = dlg->GetTitle().utf8_string();
            if (auto* box = dynamic_cast<wxMessageDialog*>(dlg))
                what += ": " + box->GetMessage().utf8_string();
            m_unexpected.push_back(what);
            return wxID_CANCEL;
        }
        if (!std::holds_alternative<Step>(m_steps.front())) {
            m_unexpected.push_back(dlg->GetTitle().utf8_string());
            m_steps.pop_front();
            return wxID_CANCEL;
        }
        Step step = std::get<Step>(std::move(m_steps.front()));
        m_steps.pop_front();
        return step(dlg);
    }
    void Exit(wxDialog*) override {}

private:
    CDialogScript* m_pPrevious;
    std::deque<std::variant<Step, FileStep>> m_steps;
    std::vector<std::string> m_unexpected;
    std::function<bool(wxDialog*)> m_passThrough;
    int m_nPassed = 0;
};
