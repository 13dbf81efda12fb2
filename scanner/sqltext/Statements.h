// The statements of a script in any dialect: split on ';' outside quotes,
// comments and the blocks of triggers, routines and anonymous blocks
// (BEGIN ... END, CASE ... END, an Oracle package's AS ... END), on SQL
// Server's GO and Oracle's / alone on a line, on psql's meta-commands
// (a line that starts with \, which is left out), and on the delimiter that
// a MySQL DELIMITER line sets. Used for .sql files and for texts that hold
// several statements. Stateless.
//
// Not handled: a routine of SQL Server written with no BEGIN whose
// statements end in ';' is cut at its first one unless GO follows it;
// MySQL's backslash escapes in strings are not known (as in PostgreSQL's
// standard strings), so 'it\'s' opens a quote that runs to the next one.
#pragma once
#include <string_view>
#include <vector>

namespace scanner {

struct StatementSpan {
    std::size_t begin, end;  // bytes of the text, separators and DELIMITER lines left out
};

// The spans in order, each holding something but perhaps only blanks and comments.
// `unterminated`, when given, says whether a quote or comment runs to the end.
std::vector<StatementSpan> splitStatements(std::string_view sql, bool* unterminated = nullptr);

// Whether the text from `begin` is a trigger, routine or block whose body
// holds statements of its own ending in ';' (which splitStatements keeps
// together): CREATE TRIGGER, FUNCTION, PROCEDURE or PACKAGE with a body
// that is no string, BEGIN ... END, DECLARE ... BEGIN ... END.
bool opensBlock(std::string_view sql);

// Whether `sql` holds nothing but blanks and comments.
bool isBlank(std::string_view sql);

}  // namespace scanner
