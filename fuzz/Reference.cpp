/*
 * Predicts what the plug-in must log, report and parse, and compares that with what the fake host
 * recorded. expectLoad turns config bytes into a table of rules, and expectRun sends each
 * statement of a program through one Walk, which looks calls up in that table. The Walk appends to
 * the caller's Outcome, so load logs placed there beforehand stay ahead of the run's. observed
 * brings the host's records into the same form, and mustEqual aborts on a difference. Texts are
 * compared exactly, so every message, file name and separator here is part of the expectation.
 */
#include "fuzz/Reference.h"

#include <tinyxml2.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ref {
namespace {

// These go into Line::file, which takes part in the comparison, so a message logged under the
// wrong one counts as a difference.
const std::string kSqlFile = "sql/VORKSql";
const std::string kConfigFile = "sql/VORKConfig";
const std::string kFuncFile = "sql/VORKFunc";
constexpr std::size_t kDetailLimit = 255;  // a 256-byte buffer and its NUL

// What crosses the interface as a NUL-terminated string.
std::string cText(const std::string& text) { return text.substr(0, text.find('\0')); }

// atoi for every value that fits, saturated beyond: the conversion the loader documents.
std::int32_t atoiSaturated(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    // Takes one sign at most: "-5" gives -5, while "+-5" stops at the second sign and gives 0.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping inside the loop keeps long digit strings from overflowing. The limit is one
        // above INT_MAX so that "-2147483648" is still reached exactly; the positive "2147483648"
        // is brought down to 2147483647 below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<std::int32_t>(value);
}

bool is(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// Only the two named errors depend on the language; any other, such as that for empty input, gives
// the number of the tinyxml2 error.
std::string errorCaption(tinyxml2::XMLError error, bool chinese) {
    switch (error) {
        case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
            return chinese ? "\xCE\xC4\xBC\xFE\xB8\xF1\xCA\xBD\xB4\xED\xCE\xF3!" : "File format error!";
        case tinyxml2::XML_ERROR_FILE_NOT_FOUND:
            return chinese ? "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA!" : "File is not exits!";
        default:
            return "XMLError:" + std::to_string(static_cast<int>(error));
    }
}

// State of one run. It holds references, so the table and the outcome must outlive it.
struct Walk {
    const Table& table;
    Outcome& out;
    // Raised before a statement is looked at, so the first is 1. It is not reset between rounds:
    // with two statements, the second round starts at 3.
    int ordinal = 0;

    void log(std::string message, std::string detail, const std::string& file) {
        out.logs.push_back(Line{std::move(message), std::move(detail), file});
    }

    void listTables(const fake::Sql& sql) {
        // Any other root gives neither a log line nor a report, and is not a failure.
        if (sql.nullRoot || sql.rootKind != 7 || sql.rootSubkind != 246) return;
        for (const std::string& name : sql.tables) {
            log("Table:", cText(name), kFuncFile);
            out.reports.push_back(cText(name) + "/4");
        }
    }

    // Each part is cut at its own NUL before joining, so a NUL in the package does not hide the
    // class and name. Empty package and class give "..q" for q.
    static std::string prefix(const std::string& package, const std::string& className, const std::string& name) {
        return cText(package) + "." + cText(className) + "." + cText(name);
    }

    // Returns 0 to go on, also after a logged mismatch, and -1 only when the chosen node is null.
    // That is the one origin of failure in a run.
    int checkCall(const fake::Node& call) {
        const auto entry = table.find(call.text);
        // A name that is not in the table passes silently; only a known name with no fitting rule
        // is logged.
        if (entry == table.end()) return 0;
        const Rule* rule = nullptr;
        for (const Rule& r : entry->second) {
            if (r.package == call.package && r.className == call.className) {
                // The first fit in file order decides, so a later rule with the same package and
                // class has no effect.
                rule = &r;
                break;
            }
        }
        if (rule == nullptr) {
            log("No matches.", prefix(call.package, call.className, call.text).substr(0, kDetailLimit), kFuncFile);
            return 0;
        }
        const fake::Node* node = nullptr;
        // Parameter 0 means the object that the call is made on; arguments count from 1.
        if (rule->param == 0) {
            if (call.target && !call.target->null) node = call.target.get();
        } else {
            // The program may state a count that differs from the arguments it holds, so the range
            // check and the access below use different numbers.
            const int count = call.argCount ? *call.argCount : static_cast<int>(call.args.size());
            // Compared as unsigned, so a parameter of -1 becomes 4294967295 and is refused like
            // any that is too large. Parameter 2 with a count of 1 is logged and the walk goes on.
            if (static_cast<std::uint32_t>(rule->param) > static_cast<std::uint32_t>(count)) {
                log("Parameter configuration error!",
                    (prefix(call.package, call.className, call.text) + " " + std::to_string(count))
                        .substr(0, kDetailLimit),
                    kFuncFile);
                return 0;
            }
            // The fake host has no node for an index beyond the arguments it holds.
            const auto index = static_cast<std::size_t>(rule->param);
            // Needed when the stated count exceeds the arguments held: the index passes the check
            // above, but the node stays null and the call fails.
            if (index <= call.args.size() && !call.args[index - 1].null) node = &call.args[index - 1];
        }
        if (node == nullptr) {
            log("The parameter is NULL!", "", kFuncFile);
            return -1;
        }
        // A nonzero flag reports the node without parsing, for example "x/2". Flag 0 parses an
        // argument, and with parameter 0 does nothing.
        if (rule->flag != 0) {
            out.reports.push_back(node->name() + "/" + std::to_string(rule->flag));
        } else if (rule->param != 0) {
            // Recorded before the result is known, because a text that does not parse was still
            // passed to the host.
            out.parses.push_back("host.parse_sql(" + node->name() + "," + std::to_string(ordinal) + ")");
            if (node->sql) {
                listTables(*node->sql);
            } else {
                log(cText(call.text), cText(node->text), kFuncFile);
            }
        }
        return 0;
    }

    int node(const fake::Node& n) {
        // A call ends the descent: calls nested in its arguments or target are not looked up from
        // here.
        if (n.kind == 14) return checkCall(n);
        if (n.kind != 7 || (n.subkind != 124 && n.subkind != 235)) return 0;
        for (const fake::Node& child : n.children) {
            // The first failing child ends this list, and every enclosing list adds its own line:
            // a failure two lists deep logs "everyNode fail!" twice.
            if (node(child) != 0) {
                log("everyNode fail!", "", kSqlFile);
                return -1;
            }
        }
        return 0;
    }

    // The fake host goes on after a failed callback and passes failures on
    // unless it swallows them.
    int stmt(const fake::Stmt& s, bool swallow) {
        // Counts every statement, including those of type 16 that return just below, so later
        // ordinals depend on them.
        ++ordinal;
        if (s.type == 16) {
            listTables(s.sql);
            return 0;
        }
        bool failed = false;
        // node(n) stands left of the || so that it runs even after a failure; the other way round,
        // the remaining nodes would be skipped and their logs lost.
        for (const fake::Node& n : s.nodes) failed = node(n) != 0 || failed;
        if (failed && !swallow) {
            log("for_node fail!", "", kSqlFile);
            return -1;
        }
        return 0;
    }
};

// Works character by character, so an ampersand that it writes is not escaped again, while "&lt;"
// in the input becomes "&amp;lt;". Apostrophes can stay because toXml puts values in double
// quotes.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// A file that is refused as a whole gives a caption and an empty table. A bad Key gives a log line
// and ends the loading, but the rules read before it stay in force.
Load expectLoad(const std::string& bytes, const std::string& language) {
    Load load;
    const bool chinese = language == "Chinese";
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLError error = document.Parse(bytes.data(), bytes.size());
    if (error != tinyxml2::XML_SUCCESS) {
        load.caption = errorCaption(error, chinese);
        return load;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    // The root is null when the text parses but has no element, for instance only a comment.
    if (root == nullptr || !is(root->Name(), "Functions")) {
        load.caption = chinese ? "\xCE\xC4\xBC\xFE\xB2\xBB\xCA\xC7sql\xC7\xFD\xB6\xAF\xC5\xE4\xD6\xC3!"
                               : "The file is not an sql drive configuration!";
        return load;
    }
    for (const auto* key = root->FirstChildElement(); key != nullptr; key = key->NextSiblingElement()) {
        if (!is(key->Name(), "Key")) continue;
        const tinyxml2::XMLAttribute* first = key->FirstAttribute();
        if (first == nullptr) {
            load.logs.push_back(Line{"Attribute is null!", "", kConfigFile});
            return load;
        }
        // Only the first attribute counts: a Key with id before code ends the loading although it
        // has a code.
        if (!is(first->Name(), "code")) {
            load.logs.push_back(Line{"Function code is null!", "", kConfigFile});
            return load;
        }
        // Makes the entry even if no rule follows, so calls of that name log "No matches." instead
        // of passing silently. A repeated code adds to the same list.
        std::vector<Rule>& rules = load.table[first->Value()];
        for (const auto* e = key->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            if (!is(e->Name(), "attribute")) continue;
            Rule rule;
            // Attributes may come in any order; one that is absent leaves the default of 0 or an
            // empty string.
            for (const auto* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
                if (is(a->Name(), "param")) rule.param = atoiSaturated(a->Value());
                if (is(a->Name(), "package")) rule.package = a->Value();
                if (is(a->Name(), "class")) rule.className = a->Value();
                if (is(a->Name(), "flag")) rule.flag = atoiSaturated(a->Value());
            }
            // A flag outside 0 to 4 drops the rule without a log line. The parameter is not
            // checked here, since its range depends on each call.
            if (rule.flag >= 0 && rule.flag <= 4) rules.push_back(rule);
        }
    }
    return load;
}

int expectRun(const fake::Program& program, const Table& table, int mode, Outcome& out) {
    // Any other mode, or a program that is not ready, gives success with nothing logged.
    if (mode != 0 || program.ready == 0) return 0;
    Walk walk{table, out};
    bool failed = false;
    for (std::size_t round = 0; round < program.rounds; ++round) {
        // As in stmt, the call comes first so that statements after a failed one still run.
        for (const fake::Stmt& s : program.stmts) failed = walk.stmt(s, program.swallowFailures) != 0 || failed;
    }
    // Logged once however many statements failed. One null parameter directly in a statement gives
    // "The parameter is NULL!", "for_node fail!" and "for_stmt fail!", in that order.
    if (failed && !program.swallowFailures) {
        walk.log("for_stmt fail!", "", kSqlFile);
        return -1;
    }
    return 0;
}

// Names without rules are written too, so they come back as empty entries. Flags must be 0 to 4,
// or expectLoad drops the rule.
std::string toXml(const Table& table) {
    std::string xml = "<?xml version=\"1.0\"?>\n<Functions>\n";
    for (const auto& [name, rules] : table) {
        xml += "  <Key code=\"" + escaped(name) + "\">\n";
        for (const Rule& r : rules) {
            xml += "    <attribute param=\"" + std::to_string(r.param) + "\" package=\"" + escaped(r.package) +
                   "\" class=\"" + escaped(r.className) + "\" flag=\"" + std::to_string(r.flag) + "\"/>\n";
        }
        xml += "  </Key>\n";
    }
    return xml + "</Functions>\n";
}

Outcome observed(const fake::FakeHost& host) {
    Outcome out;
    for (const fake::LogLine& line : host.logs()) out.logs.push_back(Line{line.message, line.detail, line.file});
    out.reports = host.reports();
    const std::string parse = "host.parse_sql(";
    for (const std::string& c : host.calls()) {
        // Keeps only the parse calls of the host's record; the prefix must match the text that
        // checkCall builds.
        if (c.compare(0, parse.size(), parse) == 0) out.parses.push_back(c);
    }
    return out;
}

void mustHold(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "oracle: %s\n", what.c_str());
    std::abort();
}

void mustEqual(const Outcome& expected, const Outcome& actual, const char* what) {
    const auto dump = [](const char* side, const Outcome& o) {
        std::fprintf(stderr, "%s:\n", side);
        for (const Line& l : o.logs) std::fprintf(stderr, "  log [%s] [%s] %s\n", l.message.c_str(), l.detail.c_str(), l.file.c_str());
        for (const std::string& r : o.reports) std::fprintf(stderr, "  report %s\n", r.c_str());
        for (const std::string& p : o.parses) std::fprintf(stderr, "  %s\n", p.c_str());
    };
    // Each list is compared in its own order; how log lines, reports and parses interleave is not
    // checked.
    if (expected.logs == actual.logs && expected.reports == actual.reports && expected.parses == actual.parses) return;
    std::fprintf(stderr, "oracle: %s differs from the model\n", what);
    dump("expected", expected);
    dump("actual", actual);
    std::abort();
}

}  // namespace ref
