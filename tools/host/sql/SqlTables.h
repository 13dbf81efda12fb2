// The tables that an SQL text names, found with the PostgreSQL grammar
// (libpg_query). Stateless; safe to call from one thread at a time (the
// parser keeps per-thread memory of its own).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// How a statement uses a table it names.
enum class Access {
    Unknown,
    Read,
    Write,  // the target of INSERT, UPDATE, DELETE, MERGE, TRUNCATE, COPY FROM, SELECT INTO, CREATE TABLE AS
    Ddl,    // CREATE, ALTER, DROP
};

// Every table reference of `sql`, in source order, one entry per reference:
// "relname", or "schemaname.relname" (and "catalog.schema.relname") as
// written. Unquoted names come back folded to lower case, as the database
// itself reads them. A reference to a common table expression in scope is
// left out; a schema-qualified name is never one. Several statements in one
// text are all read. Returns nullopt when the text does not parse, with the
// parser's message in `*error` when `error` is given.
//
// Client-side placeholders (JDBC's ?, :name, Python's %s and %(name)s) are
// read as PostgreSQL parameters ($1, $2, ...) first, since drivers send them
// that way and the grammar knows no other.
std::optional<std::vector<std::string>> sqlTables(std::string_view sql, std::string* error = nullptr);

// `sql` with its client-side placeholders numbered as $1, $2, ... Text inside
// quotes, quoted names, comments and dollar-quoted bodies is left alone; "::"
// stays a cast.
std::string numberPlaceholders(std::string_view sql);

}  // namespace host
