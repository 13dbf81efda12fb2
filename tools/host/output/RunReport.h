// What a run shows the user: each reported table with the statement and
// source location it came from, each flagged node with its flag, and a
// summary of the distinct tables with their counts; as readable text or as
// one JSON document with the same content.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/host/ProgramModel.h"
#include "tools/host/ReferenceHost.h"
#include "tools/host/scan/Scan.h"

namespace host {

struct RunOutcome {
    int result = 0;                   // execute's result
    std::vector<std::string> faults;  // hand-back faults
};

// What this host takes each flag of report_node to mean; "" for a number it
// does not know.
const char* flagMeaning(int flag);

// `scan` is what scanning sources gave; null when the program was models only.
void printText(std::FILE* out, const ProgramModel& model, const RunRecord& record,
               const scan::ScanSummary* scan = nullptr);
void printJson(std::FILE* out, const ProgramModel& model, const RunRecord& record, const RunOutcome& outcome,
               const scan::ScanSummary* scan = nullptr);

}  // namespace host
