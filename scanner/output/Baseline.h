// A run compared with an earlier one: each table use of the run is `new` or
// `unchanged` against the JSON report of the earlier run, and each use of
// that report that the run no longer has is `absent`. A use is its file, its
// table, its access and a fingerprint of its statement's text, never its
// line, so that an edit above a query leaves the query unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scanner/model/ProgramModel.h"
#include "scanner/run/ReferenceHost.h"

namespace scanner {

enum class BaselineState { New, Unchanged, Absent };

const char* baselineStateName(BaselineState state);  // "new", "unchanged", "absent"

// The fingerprint of statement `ordinal` (1-based): 16 hexadecimal digits of
// a hash of its SQL texts, or of its nodes' texts and names; the same for the
// same text wherever it stands. "" for 0 or an ordinal out of range.
std::string statementFingerprint(const ProgramModel& model, std::uint32_t ordinal);

// One use in a report.
struct BaselineUse {
    std::string file;
    std::int32_t line = 0;
    std::string table;
    std::string access;       // "read", "write", "ddl"; "" when not known
    std::string fingerprint;  // "" in a report that carries none: then file, table and access alone match
};

// What an earlier report holds that a run is compared with.
struct Baseline {
    std::string path;
    std::vector<BaselineUse> tables;
    std::vector<std::string> unparsed;  // "file\ntext" of each SQL text that no grammar read
    std::vector<std::string> flagged;   // "file\nflag\ntext" of each flagged node
};

// Reads the JSON report at `path` (virodu --format json). Returns "" or one
// error line naming the file (and the line and column of bad JSON).
std::string readBaseline(const std::string& path, Baseline& baseline);

// The run against a baseline.
struct BaselineMarks {
    std::string path;                     // the baseline's file
    std::vector<BaselineState> tables;    // one per RunRecord::tables entry
    std::vector<BaselineUse> absent;      // the baseline's uses that the run no longer has, in its order
    std::vector<std::string> newTables;   // names that no use of the baseline has, in order of first use
    std::vector<bool> newUnparsed;        // one per RunRecord::unparsed entry
    std::vector<bool> newFlagged;         // one per RunRecord::flags entry
    std::size_t count(BaselineState state) const;
};

// Marks each use of `record` against `baseline`: a use is unchanged while the
// baseline holds one more use of the same file, table, access and fingerprint
// than the run has matched so far, so that a second copy of a query is new.
BaselineMarks markAgainst(const Baseline& baseline, const ProgramModel& model, const RunRecord& record);

}  // namespace scanner
