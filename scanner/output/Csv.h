// The run's table occurrences as CSV for spreadsheets: a header row, then one
// row per occurrence in the order the plug-in reported them, with the columns
// file, line, statement, table, access, via, callee. Text fields are always
// quoted (RFC 4180, CRLF line ends, UTF-8); one that starts with = + - @, a tab
// or a carriage return gets a ' inside its quotes, so no spreadsheet runs it
// as a formula. Access is empty where unknown; via is call, SQL file, mapper
// or annotation (see ReportView.h).
#pragma once
#include <cstdio>

#include "scanner/output/ReportView.h"

namespace scanner {

// With `baseline`, a last column says new, unchanged or absent, and each
// absent use follows as a row of its own, with no statement.
void printCsv(std::FILE* out, const ProgramModel& model, const RunRecord& record,
              const BaselineMarks* baseline = nullptr);

}  // namespace scanner
