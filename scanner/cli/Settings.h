// The scan's settings and the one table that names them. Each row is an
// option of `virodu scan`, keyed by its long name, which is also its key in
// the project file; the command line and the project file both hand their
// values to the row's `apply`, so a new option is one row here and one field
// in Settings, and both readers know it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scanner/frontend/ParseBudget.h"
#include "scanner/scan/Select.h"

namespace scanner::cli {

// What the scan runs with, once every source has been applied.
struct Settings {
    std::string project;         // empty: .virodu.toml at the first PATH, when there is one
    bool printSettings = false;
    std::string plugin;          // empty: the module beside the command
    std::string config;          // empty: the config.xml beside the module
    std::string format = "text";
    std::string html;            // a file for the HTML page beside the chosen format
    bool allowBadConfig = false;
    bool verbose = false;        // each plug-in log line to standard error
    bool quiet = false;
    std::string log;             // empty: no file
    unsigned jobs = 0;           // 0: one per core
    std::uint64_t parseBudget = frontend::kDefaultParseMillisPerMiB;  // ms of parse time a MiB; 0: no limit
    std::string emitModel;
    std::string baseline;             // a JSON report of an earlier run; empty: none
    std::vector<std::string> failOn;  // gate conditions, each one of kGateConditions
    bool wrappers = true;
    bool orms = true;
    scan::SelectOptions select;  // what of each folder to scan
    std::vector<std::string> paths;
};

// The conditions that --fail-on takes.
constexpr const char* kGateConditions[] = {"new-table", "new-use", "unparsed", "flag"};

enum class Shape {
    Flag,   // given or not: "true" or "false"
    Value,  // one value; the last one given counts
    List,   // every value given, in order
};

struct Setting {
    const char* name;       // "--NAME" on the command line, NAME in the project file
    Shape shape;
    const char* valueName;  // "FILE", "N", ...; empty for a flag
    const char* help;
    const char* needs;      // what a value must be: "--NAME needs NEEDS" when one is missing or wrong
    const char* byDefault;  // what holds when it is not given, in words
    bool inProjectFile;     // false for what only a command line can say
    bool isPath;            // a project file's relative value starts at the file's folder
    // Stores `values` (one per use, never empty) in `settings`; returns "" or
    // the error line (without the command's name).
    std::string (*apply)(const std::vector<std::string>& values, Settings& settings);
};

// Every option of `virodu scan`, in the order that --help lists them.
const std::vector<Setting>& settingTable();

// The row named `name`, or null.
const Setting* findSetting(const std::string& name);

constexpr const char* kFromCommandLine = "command line";

// The values that one source gave for a setting, and which source.
struct Given {
    std::vector<std::string> values;
    std::string from;  // kFromCommandLine, or the project file's path
};
using GivenSettings = std::map<std::string, Given>;

// Adds to `into` each setting of `from` that `into` does not hold: the first
// source merged wins.
void mergeUnder(GivenSettings& into, const GivenSettings& from);

// Applies every given setting to `settings` in table order; returns "" or
// the first error line.
std::string applySettings(const GivenSettings& given, Settings& settings);

// "--NAME needs NEEDS (try --help)".
std::string needsLine(const Setting& setting);

}  // namespace scanner::cli
