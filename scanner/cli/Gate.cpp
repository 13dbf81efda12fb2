/*
 * Turns --fail-on conditions into the lines that explain a failed build. Each count comes from one
 * of two sources: the marks of a baseline comparison when there is one, else the whole run record.
 * A condition with a count of zero, or with a name not handled here, adds no line.
 */
#include "scanner/cli/Gate.h"

#include <algorithm>
#include <set>

namespace scanner::cli {
namespace {

// The names given in a failure line; the rest are counted.
constexpr std::size_t kNamesShown = 5;

// Only 1 takes the singular: "1 new table", "2 new tables".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Starts with ": " so that it can follow a count directly, and is empty for no names. Seven names
// give ": a, b, c, d, e, ...".
std::string named(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i == 0 ? ": " : ", ") + names[i];
    if (names.size() > kNamesShown) text += ", ...";
    return text;
}

// Without a baseline a table reported several times counts once, at its first report: name indexes
// 4, 2, 4 give names[4], names[2].
std::vector<std::string> newTables(const RunRecord& record, const BaselineMarks* baseline) {
    if (baseline != nullptr) return baseline->newTables;
    std::vector<std::string> names;
    std::set<std::uint32_t> seen;
    for (const TableReport& t : record.tables)
        if (seen.insert(t.name).second) names.push_back(record.names[t.name]);
    return names;
}

std::size_t marked(const std::vector<bool>& marks) {
    return static_cast<std::size_t>(std::count(marks.begin(), marks.end(), true));
}

}  // namespace

std::vector<std::string> gateFailures(const std::vector<std::string>& failOn, const RunRecord& record,
                                      const BaselineMarks* baseline) {
    // Only the SQL and node lines need this word; the table lines say "new" with or without a
    // baseline.
    const char* fresh = baseline != nullptr ? "new " : "";
    std::vector<std::string> lines;
    std::set<std::string> told;
    for (const std::string& condition : failOn) {
        // A condition given twice is told once, at its first place in `failOn`.
        if (!told.insert(condition).second) continue;
        std::string line;
        if (condition == "new-table") {
            const std::vector<std::string> names = newTables(record, baseline);
            if (!names.empty()) line = counted(names.size(), "new table", "new tables") + named(names);
        } else if (condition == "new-use") {
            // Counts uses, not tables: without a baseline, three reports of one table are 3 here
            // and 1 under new-table.
            const std::size_t n =
                baseline != nullptr ? baseline->count(BaselineState::New) : record.tables.size();
            if (n != 0) line = counted(n, "new table use", "new table uses");
        } else if (condition == "unparsed") {
            const std::size_t n = baseline != nullptr ? marked(baseline->newUnparsed) : record.unparsed.size();
            if (n != 0) line = std::to_string(n) + " " + fresh + (n == 1 ? "SQL text" : "SQL texts") + " no grammar reads";
        } else if (condition == "flag") {
            const std::size_t n = baseline != nullptr ? marked(baseline->newFlagged) : record.flags.size();
            if (n != 0) line = std::to_string(n) + " " + fresh + (n == 1 ? "flagged node" : "flagged nodes");
        }
        if (!line.empty()) lines.push_back("--fail-on " + condition + ": " + line);
    }
    return lines;
}

}  // namespace scanner::cli
