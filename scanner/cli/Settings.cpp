#include "scanner/cli/Settings.h"

#include <array>
#include <string_view>

namespace scanner::cli {
namespace {

constexpr std::size_t kMaxJobsDigits = 4;
constexpr std::array<std::string_view, 5> kFormats = {"text", "json", "sarif", "csv", "html"};

const std::string& last(const std::vector<std::string>& values) { return values.back(); }

bool isTrue(const std::vector<std::string>& values) { return last(values) == "true"; }

// "42" as a positive thread count; 0 when it is not one.
unsigned parseJobs(const std::string& text) {
    if (text.empty() || text.size() > kMaxJobsDigits || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<unsigned>(std::stoul(text));
}

std::string applyFormat(const std::vector<std::string>& values, Settings& s) {
    for (std::string_view f : kFormats)
        if (last(values) == f) {
            s.format = last(values);
            return "";
        }
    return "unknown format '" + last(values) + "' (try --help)";
}

std::string applyJobs(const std::vector<std::string>& values, Settings& s) {
    s.jobs = parseJobs(last(values));
    return s.jobs == 0 ? needsLine(*findSetting("jobs")) : "";
}

}  // namespace

const std::vector<Setting>& settingTable() {
    static const std::vector<Setting> table = {
        {"plugin", Shape::Value, "MODULE", "the plug-in module to load", "a module path",
         "the virOdu module beside this command",
         [](const std::vector<std::string>& v, Settings& s) { return s.plugin = last(v), std::string(); }},
        {"config", Shape::Value, "FILE",
         "the plug-in reads FILE as its config.xml (through a private copy of the module beside it)", "a file name",
         "the config.xml beside the module",
         [](const std::vector<std::string>& v, Settings& s) { return s.config = last(v), std::string(); }},
        {"format", Shape::Value, "FORMAT",
         "text, json (one document), sarif (SARIF 2.1.0), csv (one row per table reference) or html (one page)",
         "text, json, sarif, csv or html", "text", applyFormat},
        {"html", Shape::Value, "FILE", "also write the HTML page to FILE", "a file name", "no page",
         [](const std::vector<std::string>& v, Settings& s) { return s.html = last(v), std::string(); }},
        {"jobs", Shape::Value, "N",
         "threads that read and translate source files; the report is the same for every N",
         "a number of threads from 1 to 9999", "one per core", applyJobs},
        {"emit-model", Shape::Value, "FILE", "also write the program's model to FILE as program-model JSON",
         "a file name", "no model written",
         [](const std::vector<std::string>& v, Settings& s) { return s.emitModel = last(v), std::string(); }},
        {"quiet", Shape::Flag, "", "drop the plug-in's log lines", "", "false",
         [](const std::vector<std::string>& v, Settings& s) { return s.quiet = isTrue(v), std::string(); }},
        {"log", Shape::Value, "FILE", "write the plug-in's log lines to FILE", "a file", "standard error",
         [](const std::vector<std::string>& v, Settings& s) { return s.log = last(v), std::string(); }},
        {"allow-bad-config", Shape::Flag, "", "run even when config.xml holds errors", "", "false",
         [](const std::vector<std::string>& v, Settings& s) { return s.allowBadConfig = isTrue(v), std::string(); }},
        {"no-wrappers", Shape::Flag, "",
         "do not look for the program's own functions that pass their parameter to a configured call's SQL", "",
         "false", [](const std::vector<std::string>& v, Settings& s) { return s.wrappers = !isTrue(v), std::string(); }},
        {"no-orm", Shape::Flag, "", "do not report the tables that ORM calls reach", "", "false",
         [](const std::vector<std::string>& v, Settings& s) { return s.orms = !isTrue(v), std::string(); }},
        {"no-ignore", Shape::Flag, "",
         "scan what .gitignore files leave out (a .viroduignore still holds)", "", "false",
         [](const std::vector<std::string>& v, Settings& s) { return s.select.gitIgnore = !isTrue(v), std::string(); }},
        {"exclude", Shape::List, "GLOB",
         "leave out what GLOB matches, in .gitignore's syntax relative to each PATH (\"gen/**\", \"*.pb.go\"); "
         "repeatable, and wins over --include",
         "a pattern", "nothing", [](const std::vector<std::string>& v, Settings& s) {
             s.select.exclude.insert(s.select.exclude.end(), v.begin(), v.end());
             return std::string();
         }},
        {"include", Shape::List, "GLOB",
         "scan only the files that some GLOB matches (or a folder above them), in .gitignore's syntax relative to "
         "each PATH; repeatable",
         "a pattern", "every file", [](const std::vector<std::string>& v, Settings& s) {
             s.select.include.insert(s.select.include.end(), v.begin(), v.end());
             return std::string();
         }},
        {"exclude-tests", Shape::Flag, "",
         "leave out the languages' tests: test/, tests/ and testdata/ folders, *Test.java, *Tests.java, "
         "Test[A-Z]*.java, test_*.py, *_test.py, conftest.py and *_test.go",
         "", "false",
         [](const std::vector<std::string>& v, Settings& s) { return s.select.excludeTests = isTrue(v), std::string(); }},
    };
    return table;
}

const Setting* findSetting(const std::string& name) {
    for (const Setting& s : settingTable())
        if (name == s.name) return &s;
    return nullptr;
}

std::string needsLine(const Setting& setting) {
    return std::string("--") + setting.name + " needs " + setting.needs + " (try --help)";
}

std::string applySettings(const GivenSettings& given, Settings& settings) {
    for (const Setting& s : settingTable()) {
        const auto it = given.find(s.name);
        if (it == given.end() || it->second.values.empty()) continue;
        if (s.shape != Shape::Flag)
            for (const std::string& v : it->second.values)
                if (v.empty()) return needsLine(s);
        if (std::string error = s.apply(it->second.values, settings); !error.empty()) return error;
    }
    return "";
}

}  // namespace scanner::cli
