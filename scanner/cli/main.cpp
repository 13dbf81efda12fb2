// virodu: scans a program into the program model, runs a report plug-in
// over it the way the analysis host does, and prints the tables that it reports.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/IReport.h"
#include "scanner/cli/CommandLine.h"
#include "scanner/cli/ExitStatus.h"
#include "scanner/cli/Settings.h"
#include "scanner/run/ModuleLoader.h"
#include "scanner/model/ProgramModel.h"
#include "scanner/run/ReferenceHost.h"
#include "scanner/configcheck/CheckCommand.h"
#include "scanner/configcheck/ConfigCheck.h"
#include "scanner/scan/Languages.h"
#include "scanner/scan/ModelBuild.h"
#include "scanner/model/ModelWriter.h"
#include "scanner/scan/Scan.h"
#include "scanner/scan/Walk.h"
#include "scanner/output/Csv.h"
#include "scanner/output/Html.h"
#include "scanner/output/RunReport.h"
#include "scanner/output/Sarif.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModelExtension = ".json";
constexpr int kRunMode = 0;
constexpr std::size_t kMaxFaultsShown = 100;
constexpr std::size_t kStderrBuffer = 1 << 16;

using scanner::cli::kExitBadInput;
using scanner::cli::kExitClean;
using scanner::cli::kExitRunFailed;
using scanner::cli::Settings;

// Report objects are never destroyed; keeping the pointer here keeps it reachable.
IReport* gReport = nullptr;

int badInput(const std::string& line) {
    std::fprintf(stderr, "virodu: %s\n", line.c_str());
    return kExitBadInput;
}

std::string defaultPlugin() {
    const std::string beside = scanner::executableFolder() + VIRODU_MODULE_FILE_NAME;
    std::error_code ec;
    if (!scanner::executableFolder().empty() && std::filesystem::exists(beside, ec)) return beside;
    return VIRODU_MODULE_PATH;
}

// The settings in force from the command line; returns -1 to go on, or the exit status.
int settle(const scanner::cli::CommandLine& line, Settings& options) {
    if (const std::string error = scanner::cli::applySettings(line.given, options); !error.empty())
        return badInput(error);
    options.paths = line.paths;
    if (options.paths.empty()) return badInput("no PATH given (try --help)");
    if (options.quiet && !options.log.empty()) return badInput("--quiet and --log exclude each other (try --help)");
    if (options.plugin.empty()) options.plugin = defaultPlugin();
    return -1;
}

// The rules of config.xml that make the plug-in read an argument as SQL.
scanner::frontend::SqlCalls sqlCallsOf(const scanner::configcheck::ConfigCheck& config) {
    scanner::frontend::SqlCalls calls;
    for (const auto& [name, rules] : config.table)
        for (const scanner::configcheck::PredictedRule& r : rules)
            if (r.flag == 0) calls[name].push_back({r.package, r.className, r.param});
    return calls;
}

// Reads the models among the PATHs and scans the rest into `model`; returns
// -1 to go on, or the exit status. `scanned` tells whether any PATH was source.
int buildProgram(const Settings& options, scanner::ProgramModel& model, scanner::scan::ScanSummary& scan, bool& scanned) {
    const auto frontEnds = scanner::frontend::makeFrontEnds(options.orms);
    const scanner::scan::ExtensionFilter wanted = [&](std::string_view extension) {
        for (const auto& f : frontEnds)
            if (f->accepts(extension)) return true;
        return false;
    };
    std::vector<scanner::scan::SourcePath> files;
    std::vector<scanner::ProgramModel> models;
    std::string error;
    for (const std::string& path : options.paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (!fs::exists(status)) return badInput(path + ": no such file or folder");
        if (fs::is_directory(status)) {
            scanned = true;
            std::vector<scanner::scan::ScanWarning> warnings;
            const std::size_t before = files.size();
            scanner::scan::walkTree(path, wanted, options.select, files, warnings, scan.leftOut);
            if (files.size() == before) warnings.push_back({path, 0, "no source files found"});
            for (scanner::scan::ScanWarning& w : warnings) {
                std::fprintf(stderr, "%s\n", scanner::scan::formatWarning(w).c_str());
                scan.warnings.push_back(std::move(w));
            }
        } else if (scanner::scan::lowerExtension(path) == kModelExtension) {
            models.emplace_back();
            if (!scanner::readModel(path, models.back(), error)) return badInput(error);
        } else if (wanted(scanner::scan::lowerExtension(path))) {
            scanned = true;
            files.push_back({path, fs::path(path).lexically_normal().generic_string()});
        } else {
            return badInput(path + ": neither a model (.json) nor a source file that this host reads (try --help)");
        }
    }
    // A file reached through two PATHs (a folder and a file in it, or the same
    // folder twice) is one file of the program: the first PATH names it.
    if (options.paths.size() > 1) {
        std::unordered_set<std::string> seen;
        std::vector<scanner::scan::SourcePath> unique;
        for (scanner::scan::SourcePath& f : files) {
            std::error_code ec;
            const fs::path real = fs::canonical(f.path, ec);
            if (seen.insert(ec ? f.path.string() : real.string()).second) unique.push_back(std::move(f));
        }
        files = std::move(unique);
    }
    for (const scanner::ProgramModel& m : models) scanner::scan::appendModel(model, m);
    scanner::scan::ScanOptions scanOptions;
    scanOptions.jobs = options.jobs;
    // The front ends look for wrappers of the calls whose SQL the plug-in reads.
    scanner::frontend::SqlCalls sqlCalls;
    if (options.wrappers && !files.empty()) {
        sqlCalls = sqlCallsOf(scanner::configcheck::checkConfig(
            scanner::configcheck::configBeside(scanner::pluginFilePath(options.plugin))));
        scanOptions.sqlCalls = &sqlCalls;
    }
    scanner::scan::scanFiles(files, frontEnds, scanOptions, model, scan);
    std::fflush(stderr);
    return -1;
}

bool emitModel(const std::string& path, const scanner::ProgramModel& model, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    if (out) scanner::scan::writeModel(out, model);
    out.close();
    if (out) return true;
    error = path + ": cannot write the model: " + std::strerror(errno);
    return false;
}

// Where the report's file names start: the first PATH's folder, or the
// folder of a model file, or the working folder for a source file.
fs::path reportRoot(const std::string& first) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(first, ec).lexically_normal();
    if (fs::is_directory(absolute, ec)) return absolute;
    if (scanner::scan::lowerExtension(first) == kModelExtension) return absolute.parent_path();
    return fs::current_path(ec);
}

}  // namespace

int main(int argc, char** argv) {
    // The plug-in may log a line per call: buffer them, flushing at progress lines and at the end.
    static char stderrBuffer[kStderrBuffer];
    std::setvbuf(stderr, stderrBuffer, _IOFBF, sizeof stderrBuffer);

    scanner::cli::CommandLine line;
    if (const int status = scanner::cli::parseCommandLine(argc, argv, line); status >= 0) return status;
    if (line.command == scanner::cli::Command::CheckConfig)
        return scanner::configcheck::runCheckConfig(line.checkFile, scanner::configcheck::configBeside(defaultPlugin()));

    Settings options;
    if (const int status = settle(line, options); status >= 0) return status;

    scanner::ProgramModel model;
    scanner::scan::ScanSummary scan;
    bool scanned = false;
    if (const int status = buildProgram(options, model, scan, scanned); status >= 0) return status;
    std::string error;
    if (!options.emitModel.empty() && !emitModel(options.emitModel, model, error)) return badInput(error);
    const RegistReportFn registReport = scanner::loadPlugin(options.plugin, error);
    if (registReport == nullptr) return badInput(error);
    // Checked before registReport, whose loading would hide a fault behind a box or a log line.
    scanner::RunOutcome outcome;
    const std::string config = scanner::configcheck::configBeside(scanner::pluginFilePath(options.plugin));
    if (const int status = scanner::configcheck::checkBeforeRun(config, options.allowBadConfig, kExitBadInput, outcome.badConfig);
        status >= 0)
        return status;

    scanner::ReferenceHost services(model);
    std::FILE* log = nullptr;
    if (!options.log.empty()) {
        log = std::fopen(options.log.c_str(), "w");
        if (log == nullptr) return badInput(options.log + ": cannot write the log: " + std::strerror(errno));
        services.setLog(log);
    } else if (options.quiet) {
        services.setLog(nullptr);
    }
    gReport = registReport(&services);
    if (gReport == nullptr) return badInput(options.plugin + ": registReport gave no report object");

    // Opened before the run, so that a page that cannot be written stops it early.
    std::FILE* htmlFile = options.html.empty() ? nullptr : std::fopen(options.html.c_str(), "wb");
    if (!options.html.empty() && htmlFile == nullptr) return badInput(options.html + ": " + std::strerror(errno));
    outcome.result = gReport->execute(kRunMode);
    outcome.faults = services.faults();
    if (log != nullptr) std::fclose(log);

    for (std::size_t i = 0; i < outcome.faults.size() && i < kMaxFaultsShown; ++i)
        std::fprintf(stderr, "virodu: hand-back fault: %s\n", outcome.faults[i].c_str());
    if (outcome.faults.size() > kMaxFaultsShown)
        std::fprintf(stderr, "virodu: ... and %zu more hand-back faults\n", outcome.faults.size() - kMaxFaultsShown);
    std::fflush(stderr);

    std::vector<scanner::OutputWarning> warnings;
    for (const scanner::scan::ScanWarning& w : scan.warnings) warnings.push_back({w.file, w.line, w.message});
    const scanner::ReportInput input{model, services.record(), outcome, warnings, reportRoot(options.paths.front()),
                                     scanned ? &scan.wrappers : nullptr};
    const scanner::scan::ScanSummary* scanSummary = scanned ? &scan : nullptr;
    if (options.format == "json") {
        scanner::printJson(stdout, model, services.record(), outcome, scanSummary);
    } else if (options.format == "sarif") {
        scanner::printSarif(stdout, input);
    } else if (options.format == "csv") {
        scanner::printCsv(stdout, model, services.record());
    } else if (options.format == "html") {
        scanner::printHtml(stdout, input, "");
    } else {
        scanner::printText(stdout, model, services.record(), scanSummary, outcome.badConfig);
    }
    std::fflush(stdout);
    if (htmlFile != nullptr) {
        scanner::printHtml(htmlFile, input, scanner::htmlLinkBase(options.html, input.root));
        if (std::fclose(htmlFile) != 0) return badInput(options.html + ": " + std::strerror(errno));
    }
    return outcome.result == 0 && outcome.faults.empty() ? kExitClean : kExitRunFailed;
}
