// The plug-in's log lines as the report tells them: each message with its
// count and its most frequent details, in place of the lines themselves.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "scanner/run/LogTally.h"

namespace scanner {

// "2862" as "2,862".
std::string withThousands(std::size_t n);

// "Plug-in log: 2,871 lines (...)\n" and one line per message,
// "  No matches.: 2,862, of them sqlx.DB.Get 400, ...\n"; "" for no lines.
std::string logSummaryText(const LogTally& tally);

// {"lines": N, "messages": [{"message", "count", "details": [{"detail", "count"}]}]}
nlohmann::ordered_json logSummaryJson(const LogTally& tally);

}  // namespace scanner
