#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Shared by the fuzz targets: a private working folder for the files a target writes, and the
// way a broken invariant ends the run. The error log keeps the folder TMPDIR named when the
// target started (it is chosen before main), which ctest gives each target of its own.
namespace fuzzsupport {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Makes a fresh folder under TMPDIR and points TMPDIR at it for what runs later; removed at
// exit.
inline const std::string& WorkDir() {
    // Never destroyed, so the removal at exit can still read it.
    static const std::string* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz.XXXXXX";
        if (!::mkdtemp(templ.data()))
            Fail("cannot make a working folder");
        ::setenv("TMPDIR", (templ + "/").c_str(), 1);
        auto* made = new std::string(templ);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return made;
    }();
    return *dir;
}

} // namespace fuzzsupport
