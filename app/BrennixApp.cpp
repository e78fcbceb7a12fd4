#include "app/BrennixApp.h"

#include "app/AppGlobals.h"
#include "app/BrennixDlg.h"
#include "app/CommandLine.h"
#include "app/UiText.h"
#include "bridge/ShockwaveFlash.h"
#include "update/SvrFileChk.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

wxIMPLEMENT_APP_NO_MAIN(CBrennixApp);

namespace {

// The file arguments as the C library gave them (bytes, whatever the locale).
std::vector<std::string> g_files;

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

    // A relative path names a file in the folder the program was started from.
    std::vector<std::string> args;
    for (const std::string& file : g_files) {
        std::error_code ec;
        std::filesystem::path path = std::filesystem::absolute(file, ec);
        args.push_back(ec ? file : path.lexically_normal().string());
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
