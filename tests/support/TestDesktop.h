#pragma once

// The desktop as tests see it: addresses are recorded instead of opened in a browser, the
// network state is whatever the test says, and file dialogs are answered by the dialog script
// in force (cancelled when there is none). Installed for the life of the object.

#include "app/DesktopServices.h"
#include "tests/support/GuiTest.h"

#include <string>
#include <vector>

class CTestDesktop : public IDesktopServices {
public:
    bool OpenUrl(const std::string& strUrl) override {
        m_opened.push_back(strUrl);
        return true;
    }
    bool IsNetworkConnected() override {
        ++m_nNetworkAsked;
        return m_bConnected;
    }
    std::optional<std::string> ChooseFile(wxWindow*, const CFileChoice& choice) override {
        if (CDialogScript* pScript = CDialogScript::Active())
            return pScript->AnswerFile(choice);
        m_unanswered.push_back(choice.strTitle);
        return std::nullopt;
    }

    std::vector<std::string> m_opened;
    bool m_bConnected = true;
    int m_nNetworkAsked = 0;
    // Titles of file dialogs asked for while no script ran.
    std::vector<std::string> m_unanswered;
};

// Installs a CTestDesktop and puts the previous services back when it goes.
class CTestDesktopScope {
public:
    CTestDesktopScope() : m_previous(SetDesktopServices(m_desktop)) {}
    ~CTestDesktopScope() { SetDesktopServices(m_previous); }
    CTestDesktop& operator*() { return *m_desktop; }
    CTestDesktop* operator->() { return m_desktop.get(); }

private:
    std::shared_ptr<CTestDesktop> m_desktop = std::make_shared<CTestDesktop>();
    std::shared_ptr<IDesktopServices> m_previous;
};
