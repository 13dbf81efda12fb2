// virodu-host: runs a report plug-in over a program model, the way the
// analysis host does, and prints the tables that it reports.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/IReport.h"
#include "tools/host/ModuleLoader.h"
#include "tools/host/ProgramModel.h"
#include "tools/host/ReferenceHost.h"
#include "tools/host/output/Csv.h"
#include "tools/host/output/Html.h"
#include "tools/host/config/CheckCommand.h"
#include "tools/host/output/RunReport.h"
#include "tools/host/output/Sarif.h"

namespace {

// Exit statuses must stay zero or above: parseArguments answers -1 for "go on", and main returns
// any status >= 0 at once.
constexpr int kExitRunGave0 = 0;
constexpr int kExitRunGaveFailure = 1;  // execute gave -1, or a hand-back fault
constexpr int kExitBadInput = 2;         // bad usage, model or plug-in; nothing was run
constexpr int kRunMode = 0;
// Caps only the fault lines printed on standard error; outcome.faults keeps the full list, and the
// exit status depends on that.
constexpr std::size_t kMaxFaultsShown = 100;
constexpr std::size_t kStderrBuffer = 1 << 16;

// Kept by hand beside parseArguments and the exit constants: a new option, format or status has to
// be added here as well.
constexpr const char* kUsage =
    "usage: virodu-host [--plugin MODULE] [--format text|json|sarif|csv|html] [--html FILE] [--quiet | --log FILE] [--allow-bad-config] MODEL.json\n"
    "       virodu-host check-config [FILE]\n"
    "\n"
    "Loads the report plug-in MODULE (by default the virOdu module beside this\n"
    "program, or the one it was built with), calls its registReport with this\n"
    "host, runs execute(0) over the program described by MODEL.json (see\n"
    "docs/program-model.md) and prints every table that the plug-in reports,\n"
    "with the statement and source location it came from, every flagged node,\n"
    "and a summary of the distinct tables. The plug-in reads the config.xml\n"
    "beside itself; the host checks that file first, prints what it finds\n"
    "wrong, and does not run when it holds an error (virodu-host check-config\n"
    "shows every finding).\n"
    "\n"
    "  --plugin MODULE       the plug-in module to load\n"
    "  --format FORMAT       text (default), json (one document), sarif (SARIF 2.1.0),\n"
    "                        csv (one row per table reference) or html (one page)\n"
    "  --html FILE           also write the HTML page to FILE\n"
    "  --quiet               drop the plug-in's log lines\n"
    "  --log FILE            write the plug-in's log lines to FILE\n"
    "  --allow-bad-config    run even when config.xml holds errors\n"
    "  --help                this text\n"
    "\n"
    "The plug-in's log lines go to standard error as \"message | detail | file:line\",\n"
    "where file:line is the plug-in's own source position that wrote the line.\n"
    "SQL that no grammar reads is told on standard error with its file:line, the\n"
    "parser's reason and the first 200 characters of the text.\n"
    "Exit status: 0 when the run gave 0, 1 when it gave -1 or the plug-in did not\n"
    "hand back what it was lent, 2 for bad usage, a bad model, a config.xml with\n"
    "errors or a plug-in that does not load.\n"
    "\n"
    "File names in the model are relative to the model file's folder: SARIF's\n"
    "SRCROOT and the HTML page's links start there. A page on standard output\n"
    "links as if saved in that folder.\n";

// Report objects are never destroyed; keeping the pointer here keeps it reachable.
IReport* gReport = nullptr;

// Hands back the exit status, so a caller can report and leave in one return statement.
int badInput(const std::string& line) {
    std::fprintf(stderr, "virodu-host: %s\n", line.c_str());
    return kExitBadInput;
}

// The folder and file name are joined without a separator, so executableFolder has to end in one.
std::string defaultPlugin() {
    const std::string beside = host::executableFolder() + VIRODU_MODULE_FILE_NAME;
    std::error_code ec;
    // An empty folder is ruled out first, since the bare file name would then be looked up in the
    // current directory. The error_code overload makes a failed lookup count as "not there"
    // instead of throwing.
    if (!host::executableFolder().empty() && std::filesystem::exists(beside, ec)) return beside;
    return VIRODU_MODULE_PATH;
}

// The initializers are the defaults for a run without options. An empty plugin is only a marker,
// which parseArguments replaces with defaultPlugin() once all arguments are read.
struct Options {
    std::string plugin;
    std::string format = "text";
    std::string html;  // a file for the HTML page beside the chosen format
    bool allowBadConfig = false;
    bool quiet = false;
    std::string log;  // empty: standard error
    std::string model;
};

// Fills `options`; returns -1 to go on, or the exit status.
int parseArguments(int argc, char** argv, Options& options) {
    // Kept apart from options.model because an empty argument also counts as a model name, so
    // emptiness could not tell whether one was given.
    bool haveModel = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Splits at the first '=', so "--html=a=b" gives the option "--html" and the value "a=b".
        // The value is cut out before arg is shortened, as the other order would lose it. A model
        // name such as "a=b.json" stays whole because it lacks the leading dashes.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        // Captures i by reference: taking the value from the next argument also moves the loop
        // past it, so it is not read again as a model name.
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        // Ends the parsing at once: arguments after --help are not looked at, while a bad one
        // before it has already returned 2.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return kExitRunGave0;
        } else if (arg == "--plugin") {
            if (!takeValue()) return badInput("--plugin needs a module path (try --help)");
            options.plugin = value;
        } else if (arg == "--format") {
            if (!takeValue()) return badInput("--format needs text, json, sarif, csv or html (try --help)");
            // Has to reject unknown names here, because main's choice of printer ends in a plain
            // else and would print them as text.
            if (value != "text" && value != "json" && value != "sarif" && value != "csv" && value != "html")
                return badInput("unknown format '" + value + "' (try --help)");
            options.format = value;
        } else if (arg == "--html") {
            if (!takeValue()) return badInput("--html needs a file name (try --help)");
            options.html = value;
        } else if (arg == "--allow-bad-config") {
            options.allowBadConfig = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--log") {
            if (!takeValue()) return badInput("--log needs a file (try --help)");
            options.log = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badInput("unknown option '" + arg + "' (try --help)");
        } else if (haveModel) {
            return badInput("one model file only, got '" + options.model + "' and '" + arg + "' (try --help)");
        } else {
            // A lone "-" also lands here, since the option test above asks for more than one
            // character.
            options.model = arg;
            haveModel = true;
        }
    }
    if (!haveModel) return badInput("no model file given (try --help)");
    // Tested after the loop, so the order of the two options does not matter.
    if (options.quiet && !options.log.empty()) return badInput("--quiet and --log exclude each other (try --help)");
    if (options.plugin.empty()) options.plugin = defaultPlugin();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // The plug-in may log a line per call: buffer them, flushing at progress lines and at the end.
    static char stderrBuffer[kStderrBuffer];
    // Must come before the first write to stderr. The buffer is static because the stream still
    // uses it when it is flushed at exit, after main's locals are gone.
    std::setvbuf(stderr, stderrBuffer, _IOFBF, sizeof stderrBuffer);

    // Recognised only as the first argument; the program name and the command word are dropped
    // before the rest is passed on.
    if (argc > 1 && std::strcmp(argv[1], "check-config") == 0)
        return host::config::runCheckConfig(argc - 2, argv + 2, host::config::configBeside(defaultPlugin()));

    Options options;
    if (const int status = parseArguments(argc, argv, options); status >= 0) return status;

    host::ProgramModel model;
    std::string error;
    if (!host::readModel(options.model, model, error)) return badInput(error);
    const RegistReportFn registReport = host::loadPlugin(options.plugin, error);
    if (registReport == nullptr) return badInput(error);
    // Checked before registReport, whose loading would hide a fault behind a box or a log line.
    host::RunOutcome outcome;
    const std::string config = host::config::configBeside(host::pluginFilePath(options.plugin));
    // Fills outcome.badConfig, which printText gets after the run. A status of zero or more ends
    // the program before the plug-in is given its host.
    if (const int status = host::config::checkBeforeRun(config, options.allowBadConfig, kExitBadInput, outcome.badConfig);
        status >= 0)
        return status;

    // Lives until main returns, so the pointer passed to registReport stays valid through execute
    // and the printing.
    host::ReferenceHost services(model);
    std::FILE* log = nullptr;
    if (!options.log.empty()) {
        // Set up before registReport, so that lines logged while the plug-in registers already go
        // to the chosen place.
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
    // htmlFile is null both when no page was asked for and when opening failed, hence the test of
    // the option as well.
    if (!options.html.empty() && htmlFile == nullptr) return badInput(options.html + ": " + std::strerror(errno));
    outcome.result = gReport->execute(kRunMode);
    // Read after execute, so that faults found during the run are included.
    outcome.faults = services.faults();
    // Nothing may log through services after this, as it was given this same stream. With --quiet
    // or the default log is null, so stderr is not closed here.
    if (log != nullptr) std::fclose(log);

    for (std::size_t i = 0; i < outcome.faults.size() && i < kMaxFaultsShown; ++i)
        std::fprintf(stderr, "virodu-host: hand-back fault: %s\n", outcome.faults[i].c_str());
    // With 130 faults, 100 are printed and this line says 30 more; with exactly 100 it stays
    // silent.
    if (outcome.faults.size() > kMaxFaultsShown)
        std::fprintf(stderr, "virodu-host: ... and %zu more hand-back faults\n", outcome.faults.size() - kMaxFaultsShown);
    // Pushes the buffered messages out before the tables, so they come first where both streams
    // share a terminal.
    std::fflush(stderr);

    // The model file names what a scan would have read: no front-end warnings.
    const std::vector<host::OutputWarning> warnings;
    // The path is made absolute before its parent is taken: a bare "model.json" has an empty
    // parent, but from /work it gives /work. The normalising is textual and does not resolve
    // symbolic links.
    const host::ReportInput input{model, services.record(), outcome, warnings,
                                  std::filesystem::absolute(options.model).parent_path().lexically_normal()};
    if (options.format == "json") {
        host::printJson(stdout, model, services.record(), outcome);
    } else if (options.format == "sarif") {
        host::printSarif(stdout, input);
    } else if (options.format == "csv") {
        host::printCsv(stdout, model, services.record());
    } else if (options.format == "html") {
        host::printHtml(stdout, input, "");
    } else {
        host::printText(stdout, model, services.record(), outcome.badConfig);
    }
    std::fflush(stdout);
    if (htmlFile != nullptr) {
        host::printHtml(htmlFile, input, host::htmlLinkBase(options.html, input.root));
        // Buffered data may reach the disk only on closing, so a full disk can show up here. The
        // status is then 2, although the run is over and its tables are already on standard
        // output.
        if (std::fclose(htmlFile) != 0) return badInput(options.html + ": " + std::strerror(errno));
    }
    // Both conditions count: a result of 0 with a single hand-back fault still exits with 1.
    return outcome.result == 0 && outcome.faults.empty() ? kExitRunGave0 : kExitRunGaveFailure;
}
