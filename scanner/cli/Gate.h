// --fail-on: the conditions under which a run that went well still fails a
// build, so that CI stops on a new table or on SQL that no grammar reads.
#pragma once
#include <string>
#include <vector>

#include "scanner/output/Baseline.h"
#include "scanner/run/ReferenceHost.h"

namespace scanner::cli {

// One line for each condition of `failOn` that holds ("--fail-on new-table:
// 2 new tables: a, b"); empty when none does. Against `baseline` a condition
// counts only what the baseline did not have; without one, everything is new.
std::vector<std::string> gateFailures(const std::vector<std::string>& failOn, const RunRecord& record,
                                      const BaselineMarks* baseline);

}  // namespace scanner::cli
