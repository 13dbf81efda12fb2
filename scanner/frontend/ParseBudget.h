// How long tree-sitter may take over one file. A file made to blow up the
// parser (or one that is simply pathological) must cost a warning, never the
// run: every front end parses through parseWithinBudget, which gives up past
// a time in proportion to the file's size and says so, and the scan warns
// once for the file and counts it (ScanSummary::outOfTimeFiles).
//
// The budget is one process-wide setting, set before a scan (the command's
// --parse-budget) and read by the parsers on every thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace scanner::frontend {

// Parse time allowed per MiB of source, in milliseconds: tree-sitter reads
// real code at tens of MiB a second, so a few seconds per MiB is far beyond
// any honest file even on a loaded machine or under a sanitizer.
constexpr std::uint64_t kDefaultParseMillisPerMiB = 4000;
// No file gets less: deep nesting that the front ends cut with a warning of
// their own (a hundred thousand nested calls) takes tree-sitter most of a
// second alone, and a busy machine or a sanitizer several times that.
constexpr std::uint64_t kMinParseMillis = 5000;

struct ParseBudget {
    std::uint64_t millisPerMiB = kDefaultParseMillisPerMiB;  // 0: no limit
    std::uint64_t minimumMillis = kMinParseMillis;
};

// Sets the budget. Not to be changed while a scan runs.
void setParseBudget(ParseBudget budget);
ParseBudget parseBudget();

// A budget for one scope (a test, say), the one before it put back after.
class ScopedParseBudget {
public:
    explicit ScopedParseBudget(ParseBudget budget) : kept_(parseBudget()) { setParseBudget(budget); }
    ~ScopedParseBudget() { setParseBudget(kept_); }
    ScopedParseBudget(const ScopedParseBudget&) = delete;
    ScopedParseBudget& operator=(const ScopedParseBudget&) = delete;

private:
    ParseBudget kept_;
};
// No limit at all.
inline constexpr ParseBudget kNoParseBudget{0, 0};

// The time allowed for a file of `bytes`, in milliseconds; 0 when off.
std::uint64_t parseMillisFor(std::size_t bytes);

// tree-sitter's tree of `text` (which the caller deletes), or null when the
// budget ran out; the parser is then reset and ready for the next file.
TSTree* parseWithinBudget(TSParser* parser, std::string_view text);

// The scan's warning for a file of `bytes` whose parse ran out of time.
std::string outOfTimeMessage(std::size_t bytes);

}  // namespace scanner::frontend
