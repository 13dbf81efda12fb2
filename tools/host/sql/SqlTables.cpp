/*
 * Tries two SQL readers in turn on one text and gives the tables that the first successful one
 * found. The PostgreSQL grammar goes first and the tolerant reader runs only when it fails, each
 * on its own rewrite of the original text. readSql also tells which grammar won; sqlTables reduces
 * that to names or nullopt.
 */
#include "tools/host/sql/SqlTables.h"

#include <algorithm>

#include "tools/host/sql/LongLists.h"
#include "tools/host/sql/Placeholders.h"
#include "tools/host/sql/PostgresTables.h"
#include "tools/host/sql/TolerantTables.h"

namespace host {
namespace {

// Oracle's one-row table, which stands for no table of the program's.
constexpr const char* kNoTable = "dual";

}  // namespace

const char* grammarName(Grammar grammar) {
    switch (grammar) {
        case Grammar::PostgreSql: return "postgresql";
        case Grammar::Tolerant: return "tolerant";
        case Grammar::None: break;
    }
    return "";
}

SqlReading readSql(std::string_view sql) {
    SqlReading reading;
    std::string postgres, tolerant;
    if (postgresTables(shortenLongLists(numberPlaceholders(sql)), reading.tables, postgres)) {
        reading.grammar = Grammar::PostgreSql;
    } else if (tolerantTables(shortenLongLists(numberPlaceholders(sql, ParameterStyle::Question)), reading.tables,
                              tolerant)) {
        reading.grammar = Grammar::Tolerant;
    } else {
        // A failed reading carries no tables, whatever either reader had added before it gave up,
        // and keeps both messages.
        reading.tables.clear();
        reading.error = "postgresql: " + postgres + "; tolerant: " + tolerant;
        return reading;
    }
    // Runs after either grammar, so "SELECT 1 FROM dual" ends as a successful reading with no
    // tables.
    reading.tables.erase(std::remove_if(reading.tables.begin(), reading.tables.end(),
                                        [](const SqlTable& t) { return t.name == kNoTable; }),
                         reading.tables.end());
    return reading;
}

std::optional<std::vector<std::string>> sqlTables(std::string_view sql, std::string* error) {
    SqlReading reading = readSql(sql);
    // The grammar decides failure, not the list: "SELECT 1 + 1" gives an empty vector, not
    // nullopt.
    if (reading.grammar == Grammar::None) {
        if (error != nullptr) *error = std::move(reading.error);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (SqlTable& t : reading.tables) names.push_back(std::move(t.name));
    return names;
}

}  // namespace host
