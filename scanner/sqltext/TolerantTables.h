// The tolerant path of readSql: tree-sitter's multi-dialect SQL grammar, for
// texts that PostgreSQL's grammar refuses. Tables are read from the relation
// references of the tree; error nodes are tolerated where the relations
// around them are intact, and the text is refused where they are not.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "scanner/sqltext/SqlTables.h"

namespace scanner {

// Appends the table references of `sql` (placeholders already read as ?) to
// `tables` in source order and returns true; returns false with a one-line
// reason in `error` when the text yields no statement, or when a part that
// can name tables does not parse, or when the grammar runs past its time
// (kTolerantMillisPerMiB of the text's size, at least kTolerantMinMillis):
// its error recovery can take minutes over a long text that it cannot read.
constexpr unsigned kTolerantMillisPerMiB = 4000;
constexpr unsigned kTolerantMinMillis = 1000;
bool tolerantTables(std::string_view sql, std::vector<SqlTable>& tables, std::string& error);

}  // namespace scanner
