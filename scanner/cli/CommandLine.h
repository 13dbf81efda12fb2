// The command line of `virodu`: its subcommands (scan, the default, and
// check-config), their options from the settings table, --help for each and
// --version. Parsed with CLI11; nothing here reads a file or scans.
#pragma once
#include <string>
#include <vector>

#include "scanner/cli/Settings.h"

namespace scanner::cli {

enum class Command { Scan, CheckConfig };

struct CommandLine {
    Command command = Command::Scan;
    GivenSettings given;             // scan's options as given, by long name
    std::vector<std::string> paths;  // scan's PATHs
    std::string checkFile;           // check-config's FILE; empty for the default
};

constexpr int kGoOn = -1;

// Fills `line` from argv. `virodu ARGS` without a subcommand is `virodu scan
// ARGS`. Returns kGoOn, or the exit status after printing the help or the
// version (0) or one error line (2).
int parseCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace scanner::cli
