// The tables that an SQL text names and how it uses each one. The PostgreSQL
// grammar (libpg_query) reads first, and its answer is exact; a text that it
// refuses goes to a tolerant multi-dialect grammar (tree-sitter SQL) that
// reads MySQL, SQL Server, Oracle and SQLite texts well enough to find their
// relations. Stateless; call from one thread at a time (both parsers keep
// per-thread memory of their own).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// How a statement uses a table it names.
enum class Access {
    Unknown,
    Read,
    Write,  // the target of INSERT, UPDATE, DELETE, MERGE, TRUNCATE, COPY FROM, SELECT INTO, CREATE TABLE AS
    Ddl,    // CREATE, ALTER, DROP
};

// "read", "write", "ddl"; "" for Unknown.
const char* accessName(Access access);

// Which grammar read a text. Keywords: the host's own reading of the words
// of a statement that no grammar reads whole (KnownForms, Routines): a
// statement that names no table, GRANT, a trigger, a routine or a block.
enum class Grammar { None, PostgreSql, Tolerant, Keywords };

// "postgresql", "tolerant", "keywords"; "" for None.
const char* grammarName(Grammar grammar);

struct SqlTable {
    std::string name;
    Access access = Access::Read;
};

// What readSql found. `grammar` is None when neither grammar read the text;
// `error` then holds both parsers' messages on one line.
struct SqlReading {
    Grammar grammar = Grammar::None;
    std::vector<SqlTable> tables;
    std::string error;
};

// Every table reference of `sql`, in source order, one entry per reference:
// "relname", or "schemaname.relname" (and "catalog.schema.relname") as
// written. Unquoted names come back folded to lower case; names quoted with
// double quotes, backticks or brackets keep their case and lose the quotes.
// A reference to a common table expression in scope is left out, and so are
// Oracle's `dual` and SQL Server's `inserted` and `deleted` (a trigger's
// rows); a schema-qualified name is never any of them. Several
// statements in one text are all read. `DROP TABLE t` names t.
//
// Statements that name no table (SET, USE, SHOW, PRAGMA, a transaction's
// BEGIN, DECLARE of a variable, CREATE SEQUENCE, ...) are read, with none.
// Sequences, indexes, types, schemas, databases, users, roles, procedures
// and functions are never tables; GRANT and REVOKE on a table name it. A
// trigger names its ON table as DDL and, like a routine or a block, the
// tables of each statement of its body (see Routines.h). A write to a
// common table expression (UPDATE cte, DELETE FROM cte, MERGE INTO cte)
// writes the table that the expression reads first.
//
// Client-side placeholders (?, ?1, :name, :1, @name, $name, %s, %(name)s) are
// read as parameters by both grammars. A hole of a built text ("?") where a
// column's name stands (SET ? = ?, INSERT INTO t (?)) is read as a column's
// name (HoleColumns.h); one where a table's name stands leaves the text
// refused, for the caller to tell.
SqlReading readSql(std::string_view sql);

// The names alone, for callers that need no access: nullopt when no grammar
// reads the text, with the messages in `*error` when `error` is given.
std::optional<std::vector<std::string>> sqlTables(std::string_view sql, std::string* error = nullptr);

}  // namespace scanner
