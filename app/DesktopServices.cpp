/*
 * Supplies the desktop's own services: the browser, network availability from GIO's default
 * monitor, and wxWidgets file dialogs. It keeps one process-wide instance, which Desktop() returns
 * and SetDesktopServices replaces.
 */
#include "app/DesktopServices.h"

#include "app/UiText.h"

#include <gio/gio.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

namespace {

class CSystemDesktop : public IDesktopServices {
public:
    bool OpenUrl(const std::string& strUrl) override {
        return wxLaunchDefaultBrowser(FromUtf8(strUrl));
    }
    bool IsNetworkConnected() override {
        // The default monitor can be null, and then no network is reported.
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        return monitor && g_network_monitor_get_network_available(monitor);
    }
    std::optional<std::string> ChooseFile(wxWindow* pParent, const CFileChoice& choice) override {
        // The conditional binds more loosely than |, so an open dialog gets both wxFD_OPEN and
        // wxFD_FILE_MUST_EXIST.
        long style = choice.bSave ? wxFD_SAVE : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
        if (choice.bSave && choice.bConfirmReplace)
            style |= wxFD_OVERWRITE_PROMPT;
        wxFileDialog dlg(pParent, FromUtf8(choice.strTitle), FromPath(choice.strDir),
                         FromPath(choice.strName), FromUtf8(choice.strWildcard), style);
        if (dlg.ShowModal() != wxID_OK)
            return std::nullopt;
        return ToPath(dlg.GetPath());
    }
};

std::shared_ptr<IDesktopServices>& current() {
    // Created on first use, so the system services exist before anything is installed.
    static std::shared_ptr<IDesktopServices> s_services = std::make_shared<CSystemDesktop>();
    return s_services;
}

} // namespace

IDesktopServices& Desktop() {
    return *current();
}

std::shared_ptr<IDesktopServices> SetDesktopServices(std::shared_ptr<IDesktopServices> pServices) {
    std::shared_ptr<IDesktopServices> previous = current();
    // Null puts a new system instance in force. The previous instance is returned so a caller can
    // reinstall it afterwards.
    current() = pServices ? std::move(pServices) : std::make_shared<CSystemDesktop>();
    return previous;
}
