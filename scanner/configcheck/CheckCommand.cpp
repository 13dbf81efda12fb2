#include "scanner/configcheck/CheckCommand.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace scanner::configcheck {
namespace {

// As the command's own statuses, which the README lists.
constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void printFindings(std::FILE* out, const ConfigCheck& check, bool withNotes) {
    for (const Finding& f : check.findings) {
        if (f.severity == Severity::Note && !withNotes) continue;
        std::fprintf(out, "%s:%d:%d: %s: %s\n", check.path.c_str(), f.line, f.column, severityName(f.severity),
                     f.message.c_str());
    }
}

std::string summaryLine(const ConfigCheck& check) {
    std::string line = check.path + ": " + plural(check.keys, "Key", "Keys") + " (" +
                       plural(check.table.size(), "function", "functions") + "), " +
                       plural(check.rules, "rule", "rules") + "; " +
                       plural(check.count(Severity::Error), "error", "errors") + ", " +
                       plural(check.count(Severity::Warning), "warning", "warnings") + ", " +
                       plural(check.count(Severity::Note), "note", "notes");
    if (!check.box.empty()) line += "; the plug-in shows the box \"" + check.box + "\"";
    return line;
}

std::string configBeside(const std::string& modulePath) {
    return (std::filesystem::path(modulePath).parent_path() / "config.xml").string();
}

int runCheckConfig(const std::string& file, const std::string& defaultConfig) {
    const std::string path = file.empty() ? defaultConfig : file;
    const ConfigCheck check = checkConfig(path);
    printFindings(stdout, check, true);
    std::printf("%s\n", summaryLine(check).c_str());
    // What the plug-in makes of a file it cannot read is shown all the same,
    // but a path that names no readable file is the caller's slip.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || !std::ifstream(path, std::ios::binary)) {
        std::fprintf(stderr, "virodu: %s is not a readable file\n", path.c_str());
        return kExitUsage;
    }
    return check.hasErrors() ? kExitErrors : kExitClean;
}

int checkBeforeRun(const std::string& configPath, bool allowErrors, int refusedStatus, std::string& goneOnPast) {
    const ConfigCheck check = checkConfig(configPath);
    // Notes describe what works; before a run only what may be wrong is shown.
    printFindings(stderr, check, false);
    if (!check.hasErrors()) {
        std::fflush(stderr);  // before the plug-in's own lines
        return -1;
    }
    const std::string errors = plural(check.count(Severity::Error), "error", "errors");
    if (!allowErrors) {
        std::fprintf(stderr, "virodu: %s has %s; not run (see virodu check-config, or give --allow-bad-config)\n",
                     configPath.c_str(), errors.c_str());
        return refusedStatus;
    }
    goneOnPast = "run despite " + errors + " in " + configPath + " (--allow-bad-config)";
    std::fprintf(stderr, "virodu: %s\n", goneOnPast.c_str());
    std::fflush(stderr);  // before the plug-in's own lines
    return -1;
}

}  // namespace scanner::configcheck
