#pragma once

#include <string>
#include <vector>

// The program's command line: brennix [--help | --version] [--] [FILE...]
struct CCommandLine {
    enum class EAction { Run, Help, Version, Error };
    EAction action = EAction::Run;
    // The file arguments, as given (relative names stay relative).
    std::vector<std::string> files;
    // For Error: what was not understood.
    std::string strError;
};

// Reads argv[1..argc-1]. "--" ends the options: what follows is a file even when it starts
// with '-'. A lone "-" is a file name. --help/-h and --version win over anything after them.
CCommandLine ParseCommandLine(int argc, const char* const* argv);

// The texts printed for --help and --version (each ends with a line break).
std::string CommandLineHelpText();
std::string CommandLineVersionText();

// Exit status for a command line that was not understood.
constexpr int kExitUsage = 2;
