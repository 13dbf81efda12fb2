#include "scanner/cli/Program.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "scanner/configcheck/ConfigCheck.h"
#include "scanner/frontend/FreedMemory.h"
#include "scanner/model/ProgramModel.h"
#include "scanner/scan/Languages.h"
#include "scanner/scan/ModelBuild.h"
#include "scanner/scan/NameRoots.h"
#include "scanner/scan/SourceRead.h"
#include "scanner/scan/Walk.h"

namespace fs = std::filesystem;

namespace scanner::cli {
namespace {

constexpr const char* kModelExtension = ".json";

using FrontEnds = std::vector<std::unique_ptr<frontend::FrontEnd>>;

scan::ExtensionFilter acceptedBy(const FrontEnds& frontEnds) {
    return [&frontEnds](std::string_view extension) {
        for (const auto& f : frontEnds)
            if (f->accepts(extension)) return true;
        return false;
    };
}

// The rules of config.xml that make the plug-in read an argument as SQL.
frontend::SqlCalls sqlCallsOf(const configcheck::ConfigCheck& config) {
    frontend::SqlCalls calls;
    for (const auto& [name, rules] : config.table)
        for (const configcheck::PredictedRule& r : rules)
            if (r.flag == 0) calls[name].push_back({r.package, r.className, r.param});
    return calls;
}

}  // namespace

std::string checkPaths(const Settings& settings) {
    const FrontEnds frontEnds = frontend::makeFrontEnds(settings.orms);
    const scan::ExtensionFilter wanted = acceptedBy(frontEnds);
    for (const std::string& path : settings.paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (!fs::exists(status)) return path + ": no such file or folder";
        if (fs::is_directory(status) || scan::lowerExtension(path) == kModelExtension) continue;
        if (!wanted(scan::lowerExtension(path)))
            return path + ": neither a model (.json) nor a source file that this host reads (try --help)";
    }
    return "";
}

Spent::~Spent() {
    if (freeing_.joinable()) freeing_.join();
}

void Spent::release(FrontEnds frontEnds, unsigned threads) {
    // Many small blocks (each class's members, each function of the value
    // flow): over the JDK's sources 0.09 s on the thread that would
    // otherwise start the plug-in, and the scan's last pages, which it
    // leaves to hand back here on several threads, 0.01 to 0.02 s more.
    if (threads > 1 && !freeing_.joinable()) {
        freeing_ = std::thread([spent = std::move(frontEnds)]() mutable {
            spent.clear();
            frontend::returnFreedMemory();
        });
        return;
    }
    // One thread frees them here, and their pages go back before the plug-in
    // runs, as they lie among the model's: Django's run held 12 MB of them.
    frontEnds.clear();
    frontend::returnFreedMemory();
}

std::string buildProgram(const Settings& settings, const std::string& config, ProgramModel& model,
                         scan::ScanSummary& scan, bool& scanned, Spent& spent) {
    FrontEnds frontEnds = frontend::makeFrontEnds(settings.orms);
    const scan::ExtensionFilter wanted = acceptedBy(frontEnds);
    std::vector<scan::SourcePath> files;
    std::vector<ProgramModel> models;
    std::string error;
    std::error_code cwd;
    scan::NameRoots fileNames(fs::current_path(cwd));
    for (const std::string& path : settings.paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            scanned = true;
            std::vector<scan::ScanWarning> warnings;
            const std::size_t before = files.size();
            scan::walkTree(path, wanted, settings.select, files, warnings, scan.leftOut);
            if (files.size() == before) warnings.push_back({scan::shownName(path), 0, "no source files found"});
            for (scan::ScanWarning& w : warnings) {
                std::fprintf(stderr, "%s\n", scan::formatWarning(w).c_str());
                scan.warnings.push_back(std::move(w));
            }
        } else if (scan::lowerExtension(path) == kModelExtension) {
            models.emplace_back();
            if (!readModel(path, models.back(), error)) return error;
        } else {
            scanned = true;
            // A file PATH is shown from the working folder, where its names also start by default.
            const std::string written = fs::path(path).lexically_normal().generic_string();
            const fs::path real = fs::canonical(path, ec);
            files.push_back({path, scan::shownName(written), ec ? std::string() : fileNames.namedAs(real, written)});
        }
    }
    // A file reached through two PATHs (a folder and a file in it, or the same
    // folder twice) is one file of the program: the first PATH names it.
    if (settings.paths.size() > 1) {
        std::unordered_set<std::string> seen;
        std::vector<scan::SourcePath> unique;
        for (scan::SourcePath& f : files) {
            std::error_code ec;
            const fs::path real = fs::canonical(f.path, ec);
            if (seen.insert(ec ? f.path.string() : real.string()).second) unique.push_back(std::move(f));
        }
        files = std::move(unique);
    }
    for (const ProgramModel& m : models) scan::appendModel(model, m);
    scan::ScanOptions scanOptions;
    scanOptions.jobs = settings.jobs;
    // A budget asked below the floor means the floor too: that is how to hold small files to it.
    frontend::setParseBudget({settings.parseBudget, std::min(settings.parseBudget, frontend::kMinParseMillis)});
    // The front ends look for wrappers of the calls whose SQL the plug-in reads.
    frontend::SqlCalls sqlCalls;
    if (settings.wrappers && !files.empty()) {
        sqlCalls = sqlCallsOf(configcheck::checkConfig(config));
        scanOptions.sqlCalls = &sqlCalls;
    }
    scan::scanFiles(files, frontEnds, scanOptions, model, scan);
    spent.release(std::move(frontEnds), scan::threadCount(settings.jobs));
    std::fflush(stderr);
    return "";
}

fs::path reportRoot(const std::string& first) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(first, ec).lexically_normal();
    if (fs::is_directory(absolute, ec)) return absolute;
    if (scan::lowerExtension(first) == kModelExtension) return absolute.parent_path();
    return fs::current_path(ec);
}

}  // namespace scanner::cli
