#include "app/BrennixApp.h"

#include "app/AppGlobals.h"
#include "app/BrennixDlg.h"
#include "app/CommandLine.h"
#include "app/ErrorLog.h"
#include "app/UiText.h"
#include "bridge/ShockwaveFlash.h"
#include "dialogs/PlayerCheck.h"
#include "update/SvrFileChk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <glib.h>
#include <unistd.h>

wxIMPLEMENT_APP_NO_MAIN(CBrennixApp);

namespace {

// The file arguments as the C library gave them (bytes, whatever the locale).
std::vector<std::string> g_files;
// The command line as given, for a start anew.
std::vector<std::string> g_argv;
// Set for a start anew after the web engine failed while the program ran.
constexpr const char* kEngineFailedEnv = "BRENNIX_ENGINE_FAILED";

// The web engine ends the program with a fatal error when one of its processes dies at the
// wrong moment (killed while it starts). The program instead starts itself anew to report the
// player's failure, after keeping any unsaved changes in the recovery copy.
[[noreturn]] void restart_to_report(const std::string& strMessage) {
    LogReportQuietly(g_ErrorLog, BRX_SITE, "CBrennixApp::OnEngineError()", "g_error", strMessage);
    try {
        if (auto* dlg = dynamic_cast<CBrennixDlg*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr))
            dlg->WriteRecoveryNow();
    } catch (...) {
        // Nothing more can be kept.
    }
    std::fflush(nullptr);
    if (!std::getenv(kEngineFailedEnv)) {
        ::setenv(kEngineFailedEnv, "1", 1);
        std::vector<char*> args;
        for (std::string& arg : g_argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        ::execv("/proc/self/exe", args.data());
    }
    ::_exit(1);
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data) {
    const GLogWriterOutput written = g_log_writer_default(level, fields, count, data);
    if (level & G_LOG_LEVEL_ERROR) {
        std::string message;
        for (gsize i = 0; i < count; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value)
                message = fields[i].length < 0
                              ? static_cast<const char*>(fields[i].value)
                              : std::string(static_cast<const char*>(fields[i].value),
                                            static_cast<std::size_t>(fields[i].length));
        restart_to_report(message);
    }
    return written;
}

} // namespace

int main(int argc, char** argv) {
    // Before the window system: --help and --version need no display.
    const CCommandLine cl = ParseCommandLine(argc, argv);
    switch (cl.action) {
    case CCommandLine::EAction::Help:
        std::fputs(CommandLineHelpText().c_str(), stdout);
        return 0;
    case CCommandLine::EAction::Version:
        std::fputs(CommandLineVersionText().c_str(), stdout);
        return 0;
    case CCommandLine::EAction::Error:
        std::fprintf(stderr, "brennix: %s\nTry 'brennix --help'.\n", cl.strError.c_str());
        return kExitUsage;
    case CCommandLine::EAction::Run:
        break;
    }
    g_files = cl.files;
    g_argv.assign(argv, argv + argc);
    g_log_set_writer_func(write_log, nullptr, nullptr);
    // Only argv[0] goes on: the files are ours, and no option is meant for the toolkit.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    return wxEntry(wxArgc, wxArgv);
}

bool CBrennixApp::OnInit() {
    SetAppName("brennix");
    CShockwaveFlash::ChoosePainting();
    // The program's folder, for the movie, the information file and the catalogs.
    g_strAppDir = ResolveAppDir();
    SetUpUiLanguage(CatalogDirsFor(g_strAppDir));
    SetAppDisplayName(Tr("TARVOS-N series Model Selection System"));
    // After the locale: GTK picks its input method by it.
    CShockwaveFlash::ChooseInputMethod();

    // A relative path names a file in the folder the program was started from.
    std::vector<std::string> args;
    for (const std::string& file : g_files) {
        std::error_code ec;
        std::filesystem::path path = std::filesystem::absolute(file, ec);
        args.push_back(ec ? file : path.lexically_normal().string());
    }

    if (std::getenv(kEngineFailedEnv)) {
        // Started anew after the engine failed: report it, and stop.
        ::unsetenv(kEngineFailedEnv);
        ReportPlayerCreateFailure(nullptr, kCreateEngineEnded);
        return false;
    }

    auto* dlg = new CBrennixDlg;
    if (const char* ready = std::getenv("BRENNIX_READY_FILE"); ready && *ready) {
        // Scripts (the run script, the package check) wait for this file to appear.
        std::string path = ready;
        dlg->m_onReady = [path] { std::ofstream(path) << "ready\n"; };
    }
    if (!dlg->Create(args)) {
        delete dlg;
        return false;
    }
    SetTopWindow(dlg);
    return true;
}

int CBrennixApp::OnExit() {
    // A server check that outlived its bound still writes to the error log when it ends;
    // give it a moment so it does not outlive the log itself.
    CSvrFileCheck::WaitForWorkers(std::chrono::milliseconds(2000));
    return wxApp::OnExit();
}
