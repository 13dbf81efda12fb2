#include "scanner/frontend/ParseBudget.h"

#include <atomic>

#include "scanner/frontend/ParseMemory.h"

namespace scanner::frontend {
namespace {

constexpr std::uint64_t kMicrosPerMilli = 1000;
constexpr std::uint64_t kBytesPerMiB = 1u << 20;
constexpr std::uint64_t kBytesPerKiB = 1u << 10;

// Written before the threads of a scan start, read by them: relaxed is enough.
std::atomic<std::uint64_t> perMiB{kDefaultParseMillisPerMiB};
std::atomic<std::uint64_t> minimum{kMinParseMillis};

}  // namespace

void setParseBudget(ParseBudget budget) {
    perMiB.store(budget.millisPerMiB, std::memory_order_relaxed);
    minimum.store(budget.minimumMillis, std::memory_order_relaxed);
}

ParseBudget parseBudget() {
    return ParseBudget{perMiB.load(std::memory_order_relaxed), minimum.load(std::memory_order_relaxed)};
}

std::uint64_t parseMillisFor(std::size_t bytes) {
    const ParseBudget budget = parseBudget();
    if (budget.millisPerMiB == 0) return 0;
    // Rounded up, so that no file gets 0, which tree-sitter reads as no limit.
    const std::uint64_t share = (static_cast<std::uint64_t>(bytes) * budget.millisPerMiB + kBytesPerMiB - 1) / kBytesPerMiB;
    return share > budget.minimumMillis ? share : budget.minimumMillis;
}

TSTree* parseWithinBudget(TSParser* parser, std::string_view text) {
    auto parse = [&] { return ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size())); };
    const std::uint64_t budget = parseMillisFor(text.size()) * kMicrosPerMilli;
    std::uint64_t waited = parseWaitMicros();
    ts_parser_set_timeout_micros(parser, budget);
    TSTree* tree = parse();
    // tree-sitter's clock is the wall's: time that the tree waited for room
    // to grow is given back, and the parse resumed, so that whether a file
    // is read never depends on the other threads.
    while (tree == nullptr && budget != 0 && parseWaitMicros() != waited) {
        ts_parser_set_timeout_micros(parser, parseWaitMicros() - waited);
        waited = parseWaitMicros();
        tree = parse();
    }
    // A parse that ran out keeps its state to be resumed; the next file must start afresh.
    if (tree == nullptr) ts_parser_reset(parser);
    return tree;
}

std::string outOfTimeMessage(std::size_t bytes) {
    const std::uint64_t kib = (static_cast<std::uint64_t>(bytes) + kBytesPerKiB - 1) / kBytesPerKiB;
    return "parsing took longer than its budget (" + std::to_string(parseMillisFor(bytes)) + " ms for " +
           std::to_string(kib) + " KiB; see --parse-budget); the file is skipped";
}

}  // namespace scanner::frontend
