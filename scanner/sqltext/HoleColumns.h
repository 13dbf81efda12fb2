// A hole of a text built at run time ("?", as the value flow shows it) where
// a column's name stands: neither grammar takes a parameter there, yet the
// statement's tables are all known. Such holes are given a column's name so
// that the grammars read the rest:
//
//   UPDATE t SET ? = ?, a = ?        each item of an assignment list (also
//   UPDATE t SET ? WHERE ...         MySQL's ON DUPLICATE KEY UPDATE), or the
//                                    whole item as `name = ?`
//   INSERT INTO t (?, a) VALUES ...  a column list (REPLACE, MERGE's INSERT)
//   SELECT t.? ... ORDER BY t.?      a name after a qualifier
//
// A hole anywhere else (a value, a table's name) is left as it is. Stateless.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace scanner {

// The column's name that the holes become: no program's, so that a reading
// that names a table by it shows the hole standing where a table's name does.
constexpr std::string_view kHoleColumn = "virodu_run_time_column";

// `sql` with each hole where a column's name stands as kHoleColumn; nullopt
// when it has none.
std::optional<std::string> holesAsColumns(std::string_view sql);

}  // namespace scanner
