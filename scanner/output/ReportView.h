// What the SARIF, CSV and HTML outputs share: the inputs of a report, and
// each table occurrence of a run with where it is and how it came (through
// a call's argument, from an SQL file, a mapper or an annotation). Views
// point into the model and the record, which must outlive them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/frontend/FrontEnd.h"
#include "scanner/model/ProgramModel.h"
#include "scanner/run/ReferenceHost.h"
#include "scanner/output/RunReport.h"

namespace scanner {

struct BaselineMarks;

// A front end's warning about the scanned program (a file skipped, a syntax
// error); line 0 when it concerns the whole file.
struct OutputWarning {
    std::string file;
    std::int32_t line = 0;
    std::string message;
};

// Everything a report shows. `root` is the absolute folder the model's
// relative file names are relative to.
struct ReportInput {
    const ProgramModel& model;
    const RunRecord& record;
    const RunOutcome& outcome;
    const std::vector<OutputWarning>& warnings;
    std::filesystem::path root;
    const std::vector<frontend::WrapperInfo>* wrappers = nullptr;  // the scan's; null when models only
    const BaselineMarks* baseline = nullptr;                         // null without --baseline
};

enum class Via {
    Call,        // a call's argument (any statement but SQL text)
    SqlFile,     // SQL text from an .sql file, or from a file of no kind named below
    Mapper,      // SQL text from an .xml mapper
    Annotation,  // SQL text from a .java, .py or .go file: an annotation or a decorator
};

const char* viaName(Via via);           // "call", "SQL file", "mapper", "annotation"

// A statement's file and line, for a line that the report gives (0: the
// statement's own); an empty file and line 0 for a report made outside any
// statement.
struct Place {
    std::string_view file;
    std::int32_t line = 0;
};
Place placeOf(const ProgramModel& model, std::uint32_t ordinal, std::int32_t line = 0);

struct Occurrence {
    Place place;
    std::int32_t column = 0;  // 1-based; 0: unknown
    std::uint32_t statement = 0;
    std::string_view table;
    std::int32_t category = 0;
    Access access = Access::Unknown;
    // How the SQL reached the report: viaName of Via, or what the front end
    // named (a wrapper's call, an ORM).
    std::string_view via = "call";
    // The call that the SQL came through: the one with an argument at the
    // occurrence's line and column, else the first with a literal argument that
    // names the table (its last part, as a whole word, ignoring case), else the
    // first with any argument; "" for SQL text and statements without calls.
    std::string_view callee;
};

// Every table occurrence of the record, in the order the plug-in reported them.
std::vector<Occurrence> occurrences(const ProgramModel& model, const RunRecord& record);

}  // namespace scanner
