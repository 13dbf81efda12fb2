// Everything about a scan that can fail without scanning, checked before the
// scan starts, so that a slip costs no time and no report is lost at the end:
// the PATHs, the plug-in module and its registReport, the configuration it
// will read, the baseline, and every file the run will write.
#pragma once
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "host/IReport.h"
#include "scanner/cli/PrivateModule.h"
#include "scanner/cli/Settings.h"
#include "scanner/output/Baseline.h"

namespace scanner::cli {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

// What the checks found ready for the run.
struct Prepared {
    RegistReportFn registReport = nullptr;
    std::string plugin;     // the module loaded: the one given, or its private copy
    std::string config;     // the config.xml that the plug-in reads, as the user knows it
    std::string badConfig;  // why the run goes on despite the configuration's errors; "" when it has none
    OutputFile html;        // --html, open for writing
    OutputFile log;         // --log, open for writing
    std::ofstream model;    // --emit-model, open for writing
    PrivateModule privateModule;
    Baseline baseline;      // --baseline's report; empty without one
};

// Runs every check in the order above, printing the configuration's
// findings and the first failure (one line) to standard error. Returns -1
// when the scan may start, else the exit status. Opens (and so truncates) the
// output files only once everything else has passed.
int preflight(const Settings& settings, Prepared& prepared);

}  // namespace scanner::cli
