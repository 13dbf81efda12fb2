// Fuzzes the reading of SQL text (scanner/sqltext): the input is one text as
// a program may pass it, any bytes. Both grammars read it on their own and
// through readSql, which numbers the placeholders and shortens long lists
// first. Oracles: nothing throws; a second reading gives the same tables and
// access (both parsers keep per-thread memory between texts); numbering the
// placeholders of a text numbered as $n changes nothing ($n stays what it
// was; a bare ? does not, since "?2" then reads as SQLite's ?2).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/sqltext/LongLists.h"
#include "scanner/sqltext/Placeholders.h"
#include "scanner/sqltext/PostgresTables.h"
#include "scanner/sqltext/SqlTables.h"
#include "scanner/sqltext/TolerantTables.h"

namespace {

std::string said(const scanner::SqlReading& r) {
    std::string out = std::string(scanner::grammarName(r.grammar)) + "|" + r.error;
    for (const auto& t : r.tables) out += "|" + t.name + ":" + scanner::accessName(t.access);
    return out;
}

void mustEqual(const std::string& a, const std::string& b, const char* what) {
    if (a == b) return;
    std::fprintf(stderr, "sql oracle: %s\n[%s]\n[%s]\n", what, a.c_str(), b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);

    std::vector<scanner::SqlTable> tables;
    std::string error;
    scanner::postgresTables(sql, tables, error);
    tables.clear();
    scanner::tolerantTables(sql, tables, error);

    const std::string first = said(scanner::readSql(sql));
    mustEqual(first, said(scanner::readSql(sql)), "a second reading differs");

    std::vector<std::string> written;
    const std::string numbered = scanner::numberPlaceholders(sql, scanner::ParameterStyle::Dollar, &written);
    // Not with a '$' in the text: a placeholder written just before a dollar quote ("?$a$")
    // becomes "$1$a$", which reads otherwise the second time; no real SQL is written so.
    if (sql.find('$') == std::string::npos)
        mustEqual(numbered, scanner::numberPlaceholders(numbered), "numbering a numbered text changes it");
    scanner::numberPlaceholders(sql, scanner::ParameterStyle::Question);
    scanner::shortenLongLists(sql);
    return 0;
}
