// nsrtool: reads, writes and checks selection data files (*.nsr) from the command line.

#include "BuildInfo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "app/ErrorLog.h"
#include "app/FileUtil.h"
#include "data/CryptUtil.h"

namespace {

// The usage status listed in the help text for any command.
constexpr int kExitUsage = 2;

const char kHelp[] =
    "Usage: nsrtool COMMAND ARGUMENTS\n"
    "\n"
    "Reads, writes and checks the selection data files (*.nsr) of the TARVOS-N series\n"
    "Model Selection System.\n"
    "\n"
    "Commands:\n"
    "  decode FILE [OUT]  Check FILE and write the text it holds to OUT (standard output\n"
    "                     when OUT is missing or \"-\"). OUT is replaced only by the text\n"
    "                     of an intact file; nothing goes to a pipe before FILE is checked.\n"
    "  encode IN OUT      Write the text of IN (\"-\" reads standard input) as the data file\n"
    "                     OUT. OUT is replaced only once the whole new file is on disk; if\n"
    "                     anything fails, a previous OUT stays as it was. Files of any size\n"
    "                     go through in small pieces.\n"
    "  verify FILE        Say whether FILE is intact, without writing its text anywhere.\n"
    "  --help, -h         Show this text.\n"
    "  --version          Show the version.\n"
    "\n"
    "Exit status:\n"
    "  decode, verify: 0 the file is intact (and, for decode, its text was written);\n"
    "                  1 the file cannot be used: missing, unreadable, too short for its own\n"
    "                    length fields, or the text could not be written out;\n"
    "                  4 the file is not intact: its size differs from what its length\n"
    "                    fields say (cut short or extended) or its digest does not match.\n"
    "  encode:         0 the data file was written; 1 it was not.\n"
    "  any command:    2 the command line was not understood.\n"
    "\n"
    "On failure one line on standard error names the file and what is wrong. Failures\n"
    "of kind 1 are also recorded in the day's error log _ERRORdd.log in $TMPDIR (or /tmp),\n"
    "like the program itself records them.\n";

// Turns an errno value into the system's message text for the stderr line.
std::string os_text(int err) {
    return std::generic_category().message(err);
}

// The one line on standard error; a failure that ends with 1 is also recorded in the day's
// error log, with the errno behind it (0 when there is none).
void fail_line(const char* cmd, const std::string& file, const std::string& what, int status,
               int err = 0) {
    // file names whatever the failure concerns: the input, OUT, or "standard output".
    const std::string line = file + ": " + what;
    std::fprintf(stderr, "nsrtool: %s\n", line.c_str());
    // Only status 1 is also logged; a file that is not intact (4) is reported on stderr alone, as
    // the help text says.
    if (status == 1)
        LogReportWithCode(g_ErrorLog, BRX_SITE, "nsrtool", cmd, err, line);
}

int usage_error(const char* what) {
    std::fprintf(stderr, "nsrtool: %s\nTry 'nsrtool --help'.\n", what);
    return kExitUsage;
}

// verify decodes into descriptor -1 and writes no text. rc is DecodeDataFile's result, which is
// returned as the exit status (0, 1 or 4).
int cmd_read(const std::string& file, const char* out, bool write_text) {
    const char* cmd = write_text ? "decode" : "verify";
    CCryptUtil crypt;
    uint32_t len = 0;
    // OUT is omitted (null) or "-" means standard output; for verify it is always false.
    const bool to_stdout = write_text && (!out || std::strcmp(out, "-") == 0);
    const std::string shown_out =
        to_stdout ? std::string("standard output") : std::string(out ? out : "");
    // Starts at 1 so a path that sets nothing still counts as a failure.
    int rc = 1;
    COutputFile output;
    if (!write_text) {
        rc = crypt.DecodeDataFile(file, -1, true, &len);
    } else if (to_stdout) {
        rc = crypt.DecodeDataFile(file, STDOUT_FILENO, true, &len);
    } else {
        // A file named OUT is replaced only by a text that proved intact; a pipe or a device
        // gets the text once the whole file has been checked.
        if (!output.Open(out, true)) {
            const int err = errno;
            fail_line(cmd, out, "cannot open: " + os_text(err), 1, err);
            return 1;
        }
        rc = crypt.DecodeDataFile(file, output.Fd(), output.IsDirect(), &len);
        // Commit runs only after an intact decode, so a corrupt input never reaches OUT.
        if (rc == 0 && !output.Commit(false)) {
            const int err = errno;
            fail_line(cmd, out, "cannot write: " + os_text(err), 1, err);
            return 1;
        }
    }
    if (rc != 0) {
        // A write fault is reported against the output, while any other fault is reported against
        // FILE.
        const bool bWrite = crypt.GetLastFault() == EDataFault::Write;
        fail_line(cmd, bWrite ? shown_out : file, crypt.GetLastFaultText(), rc,
                  crypt.GetLastErrno());
        return rc;
    }
    // Only verify prints a summary; decode's stdout carries the text itself.
    if (!write_text)
        std::printf("%s: intact, %lu bytes of text\n", file.c_str(),
                    static_cast<unsigned long>(len));
    return 0;
}

int cmd_encode(const std::string& in_name, const std::string& out_name) {
    const bool from_stdin = in_name == "-";
    const std::string shown = from_stdin ? std::string("standard input") : in_name;
    // For "-", owned holds -1 and fd is standard input, so standard input is never put under
    // owned.
    CFd owned(from_stdin ? -1 : ::open(in_name.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = from_stdin ? STDIN_FILENO : owned.Get();
    // Only open can give a negative fd here, so errno still holds its error.
    if (fd < 0) {
        const int err = errno;
        fail_line("encode", shown, "cannot open: " + os_text(err), 1, err);
        return 1;
    }
    CCryptUtil crypt;
    // EncodeDataFile returns 1 on success, unlike DecodeDataFile, which returns 0.
    if (crypt.EncodeDataFile(fd, out_name) != 1) {
        const EDataFault fault = crypt.GetLastFault();
        // Input and size faults are blamed on the input name; all other faults are blamed on OUT.
        fail_line("encode",
                  fault == EDataFault::Input || fault == EDataFault::TooLarge ? shown : out_name,
                  crypt.GetLastFaultText(), 1, crypt.GetLastErrno());
        return 1;
    }
    return 0;
}

} // namespace

// The first argument chooses the command, and each command checks its own argument count; for
// example, "nsrtool decode a.nsr" has argc 3 and decodes to standard output. "help" works like
// --help.
int main(int argc, char** argv) {
    if (argc < 2)
        return usage_error("missing command");
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::fputs("nsrtool " BRENNIX_VERSION "\n", stdout);
        return 0;
    }
    if (cmd == "decode") {
        if (argc != 3 && argc != 4)
            return usage_error("decode needs FILE and optionally OUT");
        return cmd_read(argv[2], argc == 4 ? argv[3] : nullptr, true);
    }
    if (cmd == "verify") {
        if (argc != 3)
            return usage_error("verify needs FILE");
        return cmd_read(argv[2], nullptr, false);
    }
    if (cmd == "encode") {
        if (argc != 4)
            return usage_error("encode needs IN and OUT");
        return cmd_encode(argv[2], argv[3]);
    }
    // The temporary string lives until usage_error returns, so its c_str stays valid during the
    // call.
    return usage_error(("unknown command '" + cmd + "'").c_str());
}
