#pragma once

// The desktop as tests see it: addresses are recorded instead of opened in a browser, and the
// network state is whatever the test says. Installed for the life of the object.

#include "app/DesktopServices.h"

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

    std::vector<std::string> m_opened;
    bool m_bConnected = true;
    int m_nNetworkAsked = 0;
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
