// What a run shows the user: each reported table with the statement and
// source location it came from and how the statement uses it, each flagged
// node with its flag, the SQL that no grammar read and why, and a summary of
// the distinct tables with their counts of reads and writes; as readable
// text or as one JSON document with the same content (which also says which
// grammar read each SQL text).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "scanner/model/ProgramModel.h"
#include "scanner/run/ReferenceHost.h"
#include "scanner/scan/Scan.h"

namespace scanner {

struct BaselineMarks;

struct RunOutcome {
    int result = 0;                   // execute's result
    std::vector<std::string> faults;  // hand-back faults
    std::string badConfig;            // why a run went on despite config.xml's errors; "" when it had none
};

// What this host takes each flag of report_node to mean; "" for a number it
// does not know.
const char* flagMeaning(int flag);

// The text form lists each table and access once per statement and line,
// however many references name it there (a built text's alternatives, a
// script's statements); JSON lists every reference, and both count them all.
// `scan` is what scanning sources gave; null when the program was models only.
// `badConfig`, when not empty, ends the summary line.
// `baseline`, when given, marks each use new or unchanged (text: "[new]" on
// new ones; JSON: a "baseline" field on each) and lists the absent ones.
// Every JSON table entry carries its statement's "fingerprint".
void printText(std::FILE* out, const ProgramModel& model, const RunRecord& record,
               const scan::ScanSummary* scan = nullptr, const std::string& badConfig = "",
               const BaselineMarks* baseline = nullptr);
void printJson(std::FILE* out, const ProgramModel& model, const RunRecord& record, const RunOutcome& outcome,
               const scan::ScanSummary* scan = nullptr, const BaselineMarks* baseline = nullptr);

}  // namespace scanner
