#include "scanner/sqltext/SqlTables.h"

#include <algorithm>
#include <cctype>

#include "scanner/sqltext/HoleColumns.h"
#include "scanner/sqltext/KnownForms.h"
#include "scanner/sqltext/LongLists.h"
#include "scanner/sqltext/Placeholders.h"
#include "scanner/sqltext/PostgresTables.h"
#include "scanner/sqltext/Routines.h"
#include "scanner/sqltext/Statements.h"
#include "scanner/sqltext/TolerantTables.h"

namespace scanner {
namespace {

// Oracle's one-row table and SQL Server's rows of a trigger's statement,
// which stand for no table of the program's.
constexpr const char* kNoTables[] = {"dual", "inserted", "deleted"};

bool isNoTable(const SqlTable& t) {
    for (const char* name : kNoTables)
        if (t.name == name) return true;
    return false;
}

// PostgreSQL's message names the placeholder as it read it, "$2": name it
// as the program wrote it.
std::string asWritten(std::string message, const std::vector<std::string>& written) {
    const std::size_t open = message.find("\"$");
    if (open == std::string::npos) return message;
    std::size_t end = open + 2;
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
    if (end == open + 2 || end >= message.size() || message[end] != '"') return message;
    // More digits than any count of placeholders: the text wrote it so, and stoul would throw.
    constexpr std::size_t kMaxPlaceholderDigits = 9;
    if (end - open - 2 > kMaxPlaceholderDigits) return message;
    const std::size_t n = std::stoul(message.substr(open + 2, end - open - 2));
    if (n == 0 || n > written.size() || written[n - 1][0] == '$') return message;
    return message.replace(open + 1, end - open - 1, written[n - 1]);
}

}  // namespace

const char* grammarName(Grammar grammar) {
    switch (grammar) {
        case Grammar::PostgreSql: return "postgresql";
        case Grammar::Tolerant: return "tolerant";
        case Grammar::Keywords: return "keywords";
        case Grammar::None: break;
    }
    return "";
}

namespace {

SqlReading readText(std::string_view sql);

// The readings of `texts`, appended to `reading` as Keywords; false, with
// the first refusal's message, when one of them is read by no grammar.
bool readAll(const std::vector<std::string_view>& texts, SqlReading& reading, const char* where) {
    for (const std::string_view text : texts) {
        SqlReading part = readText(text);
        if (part.grammar == Grammar::None) {
            reading.tables.clear();
            reading.error = std::string(where) + ": " + part.error;
            return false;
        }
        for (SqlTable& t : part.tables) reading.tables.push_back(std::move(t));
    }
    reading.grammar = Grammar::Keywords;
    return true;
}

// Both grammars on one statement, as they were asked before anything else;
// `tolerant` false: PostgreSQL's alone.
SqlReading readAsWritten(std::string_view sql, bool alsoTolerant) {
    SqlReading reading;
    std::string postgres, tolerant;
    std::vector<std::string> placeholders;
    if (postgresTables(shortenLongLists(numberPlaceholders(sql, ParameterStyle::Dollar, &placeholders)),
                       reading.tables, postgres)) {
        reading.grammar = Grammar::PostgreSql;
    } else if (alsoTolerant && tolerantTables(shortenLongLists(numberPlaceholders(sql, ParameterStyle::Question)), reading.tables,
                              tolerant)) {
        reading.grammar = Grammar::Tolerant;
    } else {
        reading.tables.clear();
        reading.error = "postgresql: " + asWritten(postgres, placeholders) + "; tolerant: " + tolerant;
    }
    return reading;
}

// A text that both grammars refuse may read once its holes where columns'
// names stand are names; a hole that stood where a table's name does is left
// for the caller to tell, and the text stays refused with its own messages.
SqlReading readByGrammars(std::string_view sql, bool alsoTolerant = true) {
    SqlReading reading = readAsWritten(sql, alsoTolerant);
    if (reading.grammar != Grammar::None) return reading;
    const std::optional<std::string> columns = holesAsColumns(sql);
    if (!columns) return reading;
    SqlReading named = readAsWritten(*columns, alsoTolerant);
    const auto byHole = [](const SqlTable& t) { return t.name.find(kHoleColumn) != std::string::npos; };
    if (named.grammar == Grammar::None || std::any_of(named.tables.begin(), named.tables.end(), byHole)) return reading;
    return named;
}

// Routines nest (a block of a body may hold another), never deeply: past
// this a text goes to the grammars, so that a body that reads as the whole
// text again cannot recurse without end (found by fuzz_sql).
constexpr int kMaxRoutineNesting = 16;
thread_local int routineNesting = 0;

struct NestedRoutine {
    NestedRoutine() { ++routineNesting; }
    ~NestedRoutine() { --routineNesting; }
    NestedRoutine(const NestedRoutine&) = delete;
    NestedRoutine& operator=(const NestedRoutine&) = delete;
};

SqlReading readText(std::string_view sql) {
    const std::optional<Routine> routine =
        routineNesting < kMaxRoutineNesting ? readRoutine(sql) : std::optional<Routine>();
    if (routine) {
        const NestedRoutine nested;
        SqlReading reading;
        reading.tables = routine->tables;
        std::vector<std::string_view> body;
        for (const RoutinePart& part : routine->body) body.emplace_back(part.sql);
        if (readAll(body, reading, "a statement of the body")) return reading;
        // A routine that PostgreSQL's grammar reads whole (its CREATE FUNCTION)
        // stays read, with the tables of the statements of its body that read.
        // The tolerant grammar is not asked: on a long body of another
        // dialect its error recovery takes minutes.
        SqlReading whole = readByGrammars(sql, false);
        if (whole.grammar == Grammar::None) return reading;
        whole.grammar = Grammar::Keywords;
        whole.tables.insert(whole.tables.end(), routine->tables.begin(), routine->tables.end());
        for (const std::string_view part : body) {
            SqlReading one = readText(part);
            whole.tables.insert(whole.tables.end(), one.tables.begin(), one.tables.end());
        }
        return whole;
    }
    SqlReading reading = readsBeforeGrammars(sql) ? SqlReading{} : readByGrammars(sql);
    if (reading.grammar != Grammar::None) return reading;
    // Several statements, one of which the grammars refuse: each on its own.
    std::vector<std::string_view> statements;
    for (const StatementSpan& span : splitStatements(sql)) {
        const std::string_view text = sql.substr(span.begin, span.end - span.begin);
        if (!isBlank(text)) statements.push_back(text);
    }
    if (statements.size() >= 2) {
        SqlReading each;
        if (readAll(statements, each, "one of its statements")) return each;
        return reading;
    }
    if (const std::optional<KnownForm> form = readKnownForm(sql)) {
        SqlReading known;
        known.tables = form->tables;
        if (form->query.empty()) {
            known.grammar = Grammar::Keywords;
            return known;
        }
        if (readAll({form->query}, known, "its query")) return known;
        return reading;
    }
    return reading;
}

}  // namespace

SqlReading readSql(std::string_view sql) {
    SqlReading reading = readText(sql);
    reading.tables.erase(std::remove_if(reading.tables.begin(), reading.tables.end(), isNoTable), reading.tables.end());
    return reading;
}

std::optional<std::vector<std::string>> sqlTables(std::string_view sql, std::string* error) {
    SqlReading reading = readSql(sql);
    if (reading.grammar == Grammar::None) {
        if (error != nullptr) *error = std::move(reading.error);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (SqlTable& t : reading.tables) names.push_back(std::move(t.name));
    return names;
}

}  // namespace scanner
