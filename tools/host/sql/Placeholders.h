// Client-side placeholders, rewritten so that both SQL grammars read them as
// parameters. Drivers replace them before the text reaches the database, so
// neither grammar knows the client syntaxes; both know PostgreSQL's $1.
#pragma once
#include <string>
#include <string_view>

namespace host {

// `sql` with its client-side placeholders numbered as $1, $2, ...: JDBC's and
// SQLite's ? and ?1, named and Oracle positional :name and :1, SQL Server and
// SQLite @name, SQLite $name, Python's %s and %(name)s. Text inside quotes,
// quoted names, comments and dollar-quoted bodies is left alone; "::" stays a
// cast, `a[1:2]` a slice, `@@rowcount` a system variable, `orders@link` a
// database link and $1 what it was.
std::string numberPlaceholders(std::string_view sql);

}  // namespace host
