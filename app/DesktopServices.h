#pragma once

#include <memory>
#include <string>

// What the program asks of the desktop it runs on: showing a web address in the user's
// browser, and whether a network connection exists (the movie is told so). One instance
// serves the whole program; tests put their own in its place and start no browser.
class IDesktopServices {
public:
    virtual ~IDesktopServices() = default;
    // Only ever given http(s) addresses.
    virtual bool OpenUrl(const std::string& strUrl) = 0;
    virtual bool IsNetworkConnected() = 0;
};

// The services in force: the desktop's own unless others were installed.
IDesktopServices& Desktop();

// Installs services (nullptr: the desktop's own again) and returns the ones that were in force.
std::shared_ptr<IDesktopServices> SetDesktopServices(std::shared_ptr<IDesktopServices> pServices);
