// The front end of `.sql` files: one type-16 statement per SQL statement,
// split by the host's reader of scripts (sqltext/Statements: quotes,
// comments, dollar-quoted bodies, the blocks of triggers and routines, GO,
// Oracle's /, MySQL's DELIMITER), each at the line and column of its first
// token. A trigger, routine or block gives one statement for the trigger
// (which names its ON table) and one for each statement of its body, at its
// own line (sqltext/Routines). A quote or comment that never closes runs to
// the end of the file, with a warning.
// Stateless: read and translate are safe on any thread.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "scanner/frontend/FrontEnd.h"

namespace scanner::sqlfile {

std::unique_ptr<frontend::FrontEnd> makeSqlFileFrontEnd();

// The statements of `sql`, as the front end gives them; warnings go to `warnings`.
std::vector<frontend::Statement> splitSqlFile(std::string_view sql, std::vector<frontend::Warning>& warnings);

}  // namespace scanner::sqlfile
