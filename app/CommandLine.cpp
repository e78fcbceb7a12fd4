/*
 * Turns argv into a CCommandLine in one pass: --help, -h or --version return at once with a fresh
 * result, the first unknown option marks the line as an Error, and every other argument is kept as
 * a file. It also supplies the texts printed for Help and Version.
 */
#include "app/CommandLine.h"

#include "BuildInfo.h"

CCommandLine ParseCommandLine(int argc, const char* const* argv) {
    CCommandLine cl;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        // A null argv entry becomes an empty string. It is too short to be an option, so it is
        // kept as a file name.
        const std::string arg = argv[i] ? argv[i] : "";
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // The size check keeps a lone "-" as a file. After "--" has been seen, even "--help" is a
        // file.
        if (options && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--help" || arg == "-h" || arg == "--version") {
                // A fresh result drops any files and errors gathered so far. For example, "a.nsr
                // --bogus --help" yields Help with no files.
                CCommandLine asked;
                asked.action = arg == "--version" ? CCommandLine::EAction::Version
                                                  : CCommandLine::EAction::Help;
                return asked;
            }
            // Only the first unknown option's text is kept, but scanning goes on so that a later
            // --help or --version still wins.
            if (cl.action != CCommandLine::EAction::Error) {
                cl.action = CCommandLine::EAction::Error;
                cl.strError = "unknown option '" + arg + "'";
            }
            continue;
        }
        cl.files.push_back(arg);
    }
    return cl;
}

std::string CommandLineHelpText() {
    return "Usage: brennix [FILE]\n"
           "       brennix -- FILE\n"
           "\n"
           "Opens the TARVOS-N series Model Selection System. When FILE is given, that\n"
           "selection data file (*.nsr) is opened once the selection screens have loaded.\n"
           "\n"
           "Options:\n"
           "  -h, --help     Show this text and exit.\n"
           "      --version  Show the version and exit.\n"
           "  --             End of options: a FILE after it may start with '-'.\n"
           "\n"
           "Failures are recorded in the day's error log _ERRORdd.log in $TMPDIR (or /tmp).\n"
           "See brennix(1) and nsrtool(1).\n";
}

std::string CommandLineVersionText() {
    return "brennix " BRENNIX_VERSION "\n";
}
