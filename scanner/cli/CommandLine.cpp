/*
 * Turns argv into a CommandLine with CLI11. The words are reversed, `scan` is added when the first
 * one names no subcommand, and scan's options are declared from settingTable(). During the parse
 * CLI11 writes the PATHs and the FILE straight into the caller's struct; scan's options are read
 * back into `given` only after it has succeeded. Help, version and errors end the call early with
 * an exit status.
 */
#include "scanner/cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>

#include "scanner/cli/ExitStatus.h"
#include "scanner/scan/Languages.h"

namespace scanner::cli {
namespace {

constexpr const char* kProgram = "virodu";
constexpr const char* kScan = "scan";
constexpr const char* kCheckConfig = "check-config";
// Width of the left column of the help. The subcommands share the app's formatter, so setting it
// once covers their help too.
constexpr std::size_t kHelpColumn = 28;

constexpr const char* kAbout =
    "Finds every database table that a program uses: scans its sources into the\n"
    "program model, runs the virOdu plug-in over it as the analysis host does and\n"
    "prints the tables that it reports. `virodu PATH...` is `virodu scan PATH...`.";

// Both macros must be defined by the build as string literals, since they are joined to the text
// around them at compile time.
constexpr const char* kVersion = "virodu " VIRODU_VERSION "\ngrammars: " VIRODU_GRAMMAR_VERSIONS;

constexpr const char* kScanAbout = "scan each PATH and report its tables (the default)";
constexpr const char* kCheckAbout = "check a config.xml as the plug-in reads it";

// Must keep its last newline: scanFooter adds another, which leaves a blank line before the list
// of front ends.
constexpr const char* kScanFooter =
    "Each PATH is a program model (a .json file, see docs/program-model.md), a\n"
    "source folder, or a source file; all PATHs together are one program, the\n"
    "models' statements first.\n"
    "Folders are walked in sorted order, leaving out .git, build, target, out,\n"
    "node_modules and hidden folders and every symbolic link out of the folder,\n"
    "and what .gitignore (in a git work tree), .viroduignore and the options\n"
    "above leave out (docs/scanning.md);\n"
    "files are read by the front ends of their extension (listed below). The\n"
    "command loads the report plug-in MODULE, calls its registReport with this\n"
    "host, runs execute(0) over the program and prints every table that the\n"
    "plug-in reports, with the statement and source location it came from and how\n"
    "the statement uses it, every flagged node, the SQL that no grammar reads, the\n"
    "scan's warnings and a summary. The plug-in reads the config.xml beside\n"
    "itself; it is checked first, and the scan does not run when it holds an\n"
    "error (virodu check-config shows every finding).\n"
    "\n"
    "The plug-in's log lines go to standard error as \"message | detail | file:line\",\n"
    "where file:line is the plug-in's own source position that wrote the line.\n"
    "SQL that no grammar reads is told on standard error with its file:line, the\n"
    "parser's reason and the first 200 characters of the text.\n"
    "A source file that is unreadable, larger than 10 MiB or not UTF-8 is skipped,\n"
    "and one with syntax errors scanned as far as the parser recovers, each with\n"
    "one line \"virodu: FILE[:LINE]: warning: ...\" on standard error; a folder\n"
    "with no source files is a warning and an empty report.\n"
    "SARIF's SRCROOT and the HTML page's links start at the first PATH's folder\n"
    "(the folder itself, or the folder of a model file; the working folder for a\n"
    "source file). A page on standard output links as if saved there.\n"
    "\n"
    "Exit status: 0 when the run gave 0 (warnings or not) and no --fail-on\n"
    "condition holds, 1 when it gave -1 or the plug-in did not hand back what it\n"
    "was lent, 2 for bad usage or input found before the scan (an option, the\n"
    "project file, a PATH, a model, the plug-in, config.xml, the baseline, an\n"
    "output file that cannot be written; nothing is run then), 3 when the run\n"
    "went well and a --fail-on condition holds.\n";

constexpr const char* kCheckFooter =
    "Reads FILE (by default the config.xml beside the plug-in) as the plug-in\n"
    "does and prints one line per finding, FILE:LINE:COLUMN: severity: message,\n"
    "then a summary. Columns count bytes. An error is a file the plug-in refuses\n"
    "or stops reading, or a rule it reads otherwise than written; a warning a\n"
    "rule or element that is read but can never act or is passed over; a note\n"
    "behaviour worth knowing.\n"
    "Exit status: 0 without errors, 1 with errors, 2 for bad usage or a path that\n"
    "is not a readable file.";

int usageError(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
    return kExitBadInput;
}

// Asks the front ends themselves for their languages, so the list follows what is built in. It
// runs on every parse, as the footer is set before it is known whether help was asked for.
std::string scanFooter() {
    std::string footer = kScanFooter;
    footer += "\nFront ends of this build:";
    for (const auto& f : scanner::frontend::makeFrontEnds()) footer += " " + std::string(f->language());
    return footer;
}

// Whether `word` starts the command line without naming a subcommand.
bool impliesScan(const char* word) {
    // With `scan` put before it, `--help` would show scan's help instead of the program's. The
    // comparison is exact: a folder called `scan` is taken for the subcommand, while `./scan` is a
    // PATH.
    for (const char* own : {kScan, kCheckConfig, "--help", "-h", "--version"})
        if (std::strcmp(word, own) == 0) return false;
    return true;
}

}  // namespace

// On an exit status `line` may be partly filled, as `paths` and `checkFile` are bound to the
// parser; `command` and `given` are set only on the way to kGoOn.
int parseCommandLine(int argc, char** argv, CommandLine& line) {
    std::vector<std::string> words;
    for (int i = argc - 1; i > 0; --i) words.emplace_back(argv[i]);  // CLI11 takes them last first
    // The words are reversed, so back() is the first one typed and appending puts `scan` in front:
    // `a b` is held as {b, a} and becomes {b, a, scan}. No words at all become a bare `scan`.
    if (words.empty() || impliesScan(words.back().c_str())) words.emplace_back(kScan);

    CLI::App app(kAbout, kProgram);
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", kVersion, "the version of virodu and of its grammars");
    app.get_formatter()->column_width(kHelpColumn);

    CLI::App* scan = app.add_subcommand(kScan, kScanAbout);
    scan->footer(scanFooter());
    // Keeps each setting beside its CLI11 option for the loop after the parse, so the table's
    // elements must stay where they are until then.
    std::vector<std::pair<const Setting*, CLI::Option*>> options;
    for (const Setting& s : settingTable()) {
        const std::string flag = std::string("--") + s.name;
        // expected(0, 1) lets an option stand without its value; what that means is left to the
        // code that reads `given`.
        CLI::Option* o = s.shape == Shape::Flag ? scan->add_flag(flag, s.help)
                                                : scan->add_option(flag, s.help)->type_name(s.valueName)->expected(0, 1);
        // A list option may be repeated: `--x a --x b` keeps both values. Without this policy
        // CLI11 would refuse the second one.
        if (s.shape == Shape::List) o->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        options.emplace_back(&s, o);
    }
    scan->add_option("PATH", line.paths, "a program model, a source folder or a source file")->type_name("");

    CLI::App* check = app.add_subcommand(kCheckConfig, kCheckAbout);
    check->footer(kCheckFooter);
    check->add_option("FILE", line.checkFile, "the config.xml to check")->type_name("");

    try {
        // Help, version and left-over words are all thrown as kinds of ParseError, so their
        // handlers must stand before the general one, which would otherwise report a plain --help
        // as a usage error.
        app.parse(words);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError&) {
        // Left-over words belong to the subcommand that was parsed. `check-config a.xml b.xml`
        // fills FILE with the first and reports 'b.xml'.
        if (check->parsed()) {
            const std::vector<std::string> rest = check->remaining();
            return usageError(std::string(kCheckConfig) + " takes one FILE and no option but --help, got '" +
                              (rest.empty() ? "" : rest.front()) + "'");
        }
        // PATH takes any number of words, so what is left over here looks like an option, hence
        // the wording of the message.
        const std::vector<std::string> rest = scan->remaining();
        return usageError("unknown option '" + (rest.empty() ? "" : rest.front()) + "' (try --help)");
    } catch (const CLI::ParseError& e) {
        return usageError(std::string(e.what()) + " (try --help)");
    }

    if (check->parsed()) {
        line.command = Command::CheckConfig;
        return kGoOn;
    }
    line.command = Command::Scan;
    for (const auto& [setting, option] : options) {
        // An option that was not typed gets no entry, so `given` tells a missing option from one
        // given with its default value.
        if (option->count() == 0) continue;
        Given& g = line.given[setting->name];
        g.from = kFromCommandLine;
        // A flag is stored as the text "true", the same form that readProjectFile gives a true
        // boolean.
        if (setting->shape == Shape::Flag)
            g.values.push_back("true");
        else
            g.values = option->results();
    }
    return kGoOn;
}

}  // namespace scanner::cli
