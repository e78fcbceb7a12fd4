#include "app/DesktopServices.h"

#include "app/UiText.h"

#include <gio/gio.h>
#include <wx/utils.h>

namespace {

class CSystemDesktop : public IDesktopServices {
public:
    bool OpenUrl(const std::string& strUrl) override {
        return wxLaunchDefaultBrowser(FromUtf8(strUrl));
    }
    bool IsNetworkConnected() override {
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        return monitor && g_network_monitor_get_network_available(monitor);
    }
};

std::shared_ptr<IDesktopServices>& current() {
    static std::shared_ptr<IDesktopServices> s_services = std::make_shared<CSystemDesktop>();
    return s_services;
}

} // namespace

IDesktopServices& Desktop() {
    return *current();
}

std::shared_ptr<IDesktopServices> SetDesktopServices(std::shared_ptr<IDesktopServices> pServices) {
    std::shared_ptr<IDesktopServices> previous = current();
    current() = pServices ? std::move(pServices) : std::make_shared<CSystemDesktop>();
    return previous;
}
