// The program's command line, read before any window exists.

#include "app/CommandLine.h"
#include "BuildInfo.h"

#include <gtest/gtest.h>

namespace {

using A = CCommandLine::EAction;

// The program name is put in as argv[0], so each case lists only its arguments; args is taken by
// value, which leaves the case's own vector unchanged.
CCommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "brennix");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// Help wins over files and over an earlier unknown option ({--bogus, --help} gives Help), while
// the first unknown option is reported otherwise ({-x, --bogus} names -x). After "--" every
// argument is a file, even "--help" or another "--".
TEST(CommandLine, OptionsFilesAndTheEndOfOptions) {
    const struct {
        std::vector<const char*> args;
        A action;
        std::vector<std::string> files;
        std::string error;
    } cases[] = {
        {{}, A::Run, {}, ""},
        {{"a.nsr"}, A::Run, {"a.nsr"}, ""},
        {{"a.nsr", "b.nsr"}, A::Run, {"a.nsr", "b.nsr"}, ""},
        {{"--", "-dash.nsr"}, A::Run, {"-dash.nsr"}, ""},
        {{"--", "--help"}, A::Run, {"--help"}, ""},
        {{"--", "a.nsr", "--"}, A::Run, {"a.nsr", "--"}, ""},
        {{"-"}, A::Run, {"-"}, ""},
        {{"--help"}, A::Help, {}, ""},
        {{"-h"}, A::Help, {}, ""},
        {{"a.nsr", "--help"}, A::Help, {}, ""},
        {{"--version"}, A::Version, {}, ""},
        {{"--bogus", "--help"}, A::Help, {}, ""},
        {{"--bogus"}, A::Error, {}, "unknown option '--bogus'"},
        {{"-x", "--bogus"}, A::Error, {}, "unknown option '-x'"},
        {{"--help=1"}, A::Error, {}, "unknown option '--help=1'"},
    };
    for (const auto& c : cases) {
        std::string label;
        // The arguments joined into a label, so a failing case shows which command line it was.
        for (const char* a : c.args)
            label += std::string(a) + " ";
        SCOPED_TRACE(label);
        const CCommandLine cl = parse(c.args);
        EXPECT_EQ(cl.action, c.action);
        // Files are compared only for Run, the one action whose cases expect any.
        if (c.action == A::Run) {
            EXPECT_EQ(cl.files, c.files);
        }
        EXPECT_EQ(cl.strError, c.error);
    }
}

TEST(CommandLine, HelpAndVersionTexts) {
    const std::string help = CommandLineHelpText();
    // rfind with position 0 returns 0 only when the text starts with the usage line.
    EXPECT_EQ(help.rfind("Usage: brennix [FILE]\n", 0), 0u);
    EXPECT_NE(help.find("--version"), std::string::npos);
    EXPECT_EQ(help.back(), '\n');
    EXPECT_EQ(CommandLineVersionText(), "brennix " BRENNIX_VERSION "\n");
}

} // namespace
