#pragma once

#include <memory>
#include <optional>
#include <string>

class wxWindow;

// How a file dialog is set up. Paths are UTF-8.
struct CFileChoice {
    bool bSave = false;
    // Save only: ask before an existing file is replaced.
    bool bConfirmReplace = false;
    std::string strTitle;
    std::string strDir;
    std::string strName;
    // "Label|pattern|Label|pattern..."
    std::string strWildcard;
};

// What the program asks of the desktop it runs on: showing a web address in the user's
// browser, whether a network connection exists (the movie is told so), and the file dialogs.
// One instance serves the whole program; tests put their own in its place, start no browser
// and answer the file dialogs themselves.
class IDesktopServices {
public:
    virtual ~IDesktopServices() = default;
    // Only ever given http(s) addresses.
    virtual bool OpenUrl(const std::string& strUrl) = 0;
    virtual bool IsNetworkConnected() = 0;
    // A modal open or save dialog over pParent: the chosen full path, or nothing when the
    // user cancelled. An open dialog offers only existing files.
    virtual std::optional<std::string> ChooseFile(wxWindow* pParent, const CFileChoice& choice) = 0;
};

// The services in force: the desktop's own unless others were installed.
IDesktopServices& Desktop();

// Installs services (nullptr: the desktop's own again) and returns the ones that were in force.
std::shared_ptr<IDesktopServices> SetDesktopServices(std::shared_ptr<IDesktopServices> pServices);
