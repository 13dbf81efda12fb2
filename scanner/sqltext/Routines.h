// Triggers, routines and anonymous blocks, which no grammar reads whole: the
// table that a trigger is on and the statements of a body, found by a small
// reader of block structure in every dialect (SQLite, MySQL, Oracle's
// PL/SQL, PostgreSQL's PL/pgSQL and SQL functions, SQL Server's T-SQL).
//
// The reader walks the body's tokens and keeps what can name tables: each
// SQL statement; an IF, ELSIF, WHILE, WHEN or UNTIL condition, a RETURN's or
// an assignment's value and PERFORM's expression, each as a SELECT of it; a
// FOR loop's query; a cursor's query. BEGIN/END, IF/THEN/ELSE/END IF, LOOP,
// CASE, EXCEPTION handlers and labels are structure; RAISE, EXIT, NULL,
// OPEN, FETCH, CLOSE, calls of procedures and declarations of variables
// name no table. SELECT ... INTO variables loses its INTO (SQL Server's
// SELECT INTO a table keeps it), so that the variables are no tables.
// A PostgreSQL body inside a string is read when its LANGUAGE is sql or
// plpgsql (or not given).
//
// Not handled: SQL Server statements with no ';' between them are split
// only where a statement plainly starts (INSERT, DELETE, DECLARE, IF, ...
// after another); dynamic SQL (EXECUTE IMMEDIATE, EXEC of a string) is not
// read; a quote inside a string-quoted body that holds a ';' cuts the
// statement there.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/sqltext/SqlTables.h"

namespace scanner {

struct RoutinePart {
    std::size_t offset;  // of its first byte in the routine's text
    std::string sql;     // to read as a statement of its own
};

struct Routine {
    std::vector<SqlTable> tables;  // a trigger's ON table, as DDL
    std::size_t headerEnd = 0;     // where the body begins; the text's size when it has none
    std::vector<RoutinePart> body;
};

// nullopt when `sql` is no trigger, routine or block, or is a trigger that
// PostgreSQL's grammar reads (EXECUTE FUNCTION f()).
std::optional<Routine> readRoutine(std::string_view sql);

}  // namespace scanner
