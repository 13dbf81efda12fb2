// tree-sitter's memory inside a ParseScope: a tree's pages go back to the
// system when its scope closes, and a block that outlives its scope (a
// parser kept for the next file) stays valid, keeping the pool until it goes;
// the trees parsed at once over all threads wait for room, a tree that grew
// past it inside its parse too.
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "scanner/frontend/ParseBudget.h"
#include "scanner/frontend/ParseMemory.h"
#include "scanner/frontend/tests/ResidentMemory.h"

extern "C" const TSLanguage* tree_sitter_python();

namespace {

using scanner::frontend::outlivedParseScopes;
using scanner::frontend::parsePagesInUse;
using scanner::frontend::ParseScope;
using scanner::frontend::releaseThreadParsePool;
using scanner::frontend::threadParsePool;
using scanner::frontend::waitForParseRoom;

// A tree of some tens of megabytes, far beyond the pages a thread keeps.
constexpr std::size_t kSourceBytes = 1u << 20;
constexpr long kLeastGivenBack = 8L << 20;

std::string source() {
    std::string text;
    while (text.size() < kSourceBytes) text += "cur.execute('SELECT a, b FROM t WHERE c = %s', (x, y))\n";
    return text;
}

using scanner::frontend::testing::residentBytes;

TSParser* pythonParser() {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_python());
    return parser;
}

TSTree* parse(TSParser* parser, const std::string& text) {
    return ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
}

// The pages of the thread's pool between scopes.
std::size_t idleBytes() {
    { const ParseScope empty; }
    return threadParsePool().mappedBytes;
}

TEST(ParseMemory, ATreesPagesGoBackToTheSystemWhenItsScopeCloses) {
    const std::string text = source();
    const std::size_t idle = idleBytes();
    const std::size_t outlived = outlivedParseScopes();
    const std::size_t inUse = parsePagesInUse();
    const long before = residentBytes();
    long during = 0;
    {
        const ParseScope scope;
        TSParser* parser = pythonParser();
        TSTree* tree = parse(parser, text);
        ASSERT_NE(tree, nullptr);
        EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree)));
        EXPECT_GT(threadParsePool().liveBlocks, 0u);
        EXPECT_GT(threadParsePool().mappedBytes, idle + kLeastGivenBack);
        // The process-wide count sees the tree's pages, not the kept ones.
        EXPECT_EQ(parsePagesInUse() - inUse, threadParsePool().mappedBytes - idle);
        during = residentBytes();
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
    const long after = residentBytes();
    EXPECT_EQ(threadParsePool().liveBlocks, 0u);
    EXPECT_EQ(threadParsePool().mappedBytes, idle);
    EXPECT_EQ(parsePagesInUse(), inUse);
    EXPECT_EQ(outlivedParseScopes(), outlived);
    if (before > 0) {
        EXPECT_GT(during, before + kLeastGivenBack);
        EXPECT_LT(after, during - kLeastGivenBack) << "resident " << before << " -> " << during << " -> " << after;
    }
}

TEST(ParseMemory, AParserKeptPastItsScopeStaysUsableAndKeepsThePoolUntilDeleted) {
    const std::string text = source();
    const std::size_t idle = idleBytes();
    const std::size_t outlived = outlivedParseScopes();
    TSParser* kept = nullptr;
    {
        const ParseScope scope;
        kept = pythonParser();
        TSTree* tree = parse(kept, text);
        ASSERT_NE(tree, nullptr);
        ts_tree_delete(tree);
    }
    EXPECT_EQ(outlivedParseScopes(), outlived + 1);
    EXPECT_GT(threadParsePool().liveBlocks, 0u);
    EXPECT_GT(threadParsePool().mappedBytes, idle);
    // Outside any scope the new tree is malloc's, while the parser's own
    // blocks grow and shrink in the pool they came from.
    TSTree* again = parse(kept, text);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(again)));
    ts_tree_delete(again);
    ts_parser_delete(kept);
    EXPECT_EQ(threadParsePool().liveBlocks, 0u);
    EXPECT_EQ(threadParsePool().mappedBytes, idle);
}

TEST(ParseMemory, TheKeptPagesGoBackOnlyWhenNoScopeIsOpenAndNoBlockLives) {
    const std::size_t idle = idleBytes();
    ASSERT_GT(idle, 0u);
    TSParser* kept = nullptr;
    {
        const ParseScope scope;
        releaseThreadParsePool();  // inside a scope: its pages stay
        EXPECT_EQ(threadParsePool().mappedBytes, idle);
        kept = pythonParser();
    }
    const std::size_t withParser = threadParsePool().mappedBytes;
    releaseThreadParsePool();  // the parser's blocks live in the pool
    EXPECT_EQ(threadParsePool().mappedBytes, withParser);
    ts_parser_delete(kept);
    releaseThreadParsePool();
    EXPECT_EQ(threadParsePool().mappedBytes, 0u);
    // A later scope makes the pool again and parses as before.
    EXPECT_EQ(idleBytes(), idle);
    {
        const ParseScope scope;
        TSParser* parser = pythonParser();
        TSTree* tree = parse(parser, "cur.execute('SELECT a FROM t')\n");
        ASSERT_NE(tree, nullptr);
        EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree)));
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
    EXPECT_EQ(threadParsePool().mappedBytes, idle);
}

TEST(ParseMemory, AnInnerScopeLeavesTheOuterOnesBlocksAndItsOwnAlone) {
    const std::size_t idle = idleBytes();
    const std::size_t outlived = outlivedParseScopes();
    {
        const ParseScope outer;
        TSParser* parser = pythonParser();
        TSTree* tree = nullptr;
        {
            const ParseScope inner;
            tree = parse(parser, "cur.execute('SELECT 1 FROM t')\n");
        }
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(ts_node_named_child_count(ts_tree_root_node(tree)), 1u);
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
    EXPECT_EQ(outlivedParseScopes(), outlived);
    EXPECT_EQ(threadParsePool().liveBlocks, 0u);
    EXPECT_EQ(threadParsePool().mappedBytes, idle);
}

// What tree-sitter made before any scope is malloc's, and is grown and freed
// as such inside one.
TEST(ParseMemory, AParserFromBeforeAnyScopeIsFreedAsMallocsInsideOne) {
    const std::size_t idle = idleBytes();
    TSParser* parser = pythonParser();
    {
        const ParseScope scope;
        TSTree* tree = parse(parser, "cur.execute('SELECT 1 FROM t')\n");
        ASSERT_NE(tree, nullptr);
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
    EXPECT_EQ(threadParsePool().mappedBytes, idle);
}

}  // namespace

namespace {

constexpr auto kLongEnoughToBlock = std::chrono::milliseconds(100);

// Another thread inside a scope, holding a parsed tree until let go.
class TreeHolder {
public:
    explicit TreeHolder(const std::string& text)
        : thread_([this, &text] {
              const ParseScope scope;
              TSParser* parser = pythonParser();
              TSTree* tree = parse(parser, text);
              std::unique_lock<std::mutex> hold(lock_);
              parsed_ = true;
              changed_.notify_all();
              changed_.wait(hold, [this] { return letGo_; });
              ts_tree_delete(tree);
              ts_parser_delete(parser);
          }) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return parsed_; });
    }
    ~TreeHolder() {
        letGo();
        thread_.join();
    }
    void letGo() {
        const std::lock_guard<std::mutex> hold(lock_);
        letGo_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool parsed_ = false;
    bool letGo_ = false;
    std::thread thread_;
};

}  // namespace

TEST(ParseMemory, ANewParseWaitsWhileTheTreesOfOtherThreadsTakeMoreThanTheLimit) {
    const std::string text = source();
    struct Case {
        const char* name;
        bool otherParsing;  // another thread holds a tree of some tens of MB in its scope
        bool keptParser;    // a parser kept past its scope holds the pool's pages, with no scope open
        std::size_t limit;
        bool waits;
    };
    const Case cases[] = {
        {"nothing parsed anywhere, even with no room at all", false, false, 0, false},
        {"pages of a closed scope's parser, but no parse going on", false, true, 0, false},
        {"another's tree within the limit", true, false, std::size_t{1} << 30, false},
        {"another's tree beyond the limit", true, false, std::size_t{1} << 20, true},
    };
    for (const Case& c : cases) {
        TSParser* kept = nullptr;
        if (c.keptParser) {
            const ParseScope scope;
            kept = pythonParser();
            ts_tree_delete(parse(kept, text));
        }
        if (c.keptParser) {
            EXPECT_GT(parsePagesInUse(), c.limit) << c.name;
        }
        std::optional<TreeHolder> other;
        if (c.otherParsing) other.emplace(text);
        std::atomic<bool> passed{false};
        std::thread waiter([&] {
            waitForParseRoom(c.limit);
            passed = true;
        });
        std::this_thread::sleep_for(kLongEnoughToBlock);
        EXPECT_EQ(passed.load(), !c.waits) << c.name;
        // The other scope's pages going back wake the waiter.
        if (other) other->letGo();
        waiter.join();
        EXPECT_TRUE(passed.load()) << c.name;
        if (kept != nullptr) ts_parser_delete(kept);
    }
}

namespace {

using scanner::frontend::ParseBudget;
using scanner::frontend::parseWaitMicros;
using scanner::frontend::parseWithinBudget;
using scanner::frontend::ScopedParseBudget;
using scanner::frontend::ScopedParseRoom;

// A file whose tree outgrows the pages a thread keeps, parsed in well under
// its budget (some milliseconds alone; a second leaves room for a loaded
// machine), and held up for longer than that budget.
constexpr std::size_t kGrowingSourceBytes = 40u << 10;
constexpr ParseBudget kTightBudget{1, 1000};
constexpr auto kHeldPastBudget = std::chrono::milliseconds(1500);

TEST(ParseMemory, ATreeGrowingPastTheRoomWaitsWhileAnotherParseRunsAndKeepsItsBudget) {
    const std::string held = source();
    const std::string growing = held.substr(0, kGrowingSourceBytes);
    struct Case {
        const char* name;
        bool otherParsing;  // another thread holds a tree of some tens of MB in its scope
        std::size_t room;
        bool waits;
    };
    const Case cases[] = {
        {"no room at all, but no other parse: the last one running never waits", false, 1, false},
        {"another's tree within the room", true, std::size_t{1} << 30, false},
        {"another's tree beyond the room", true, std::size_t{1} << 20, true},
    };
    for (const Case& c : cases) {
        std::optional<TreeHolder> other;
        if (c.otherParsing) other.emplace(held);
        const ScopedParseRoom room(c.room);
        const ScopedParseBudget budget(kTightBudget);
        std::atomic<bool> done{false};
        bool parsed = false;
        std::uint64_t waited = 0;
        std::thread parser([&] {
            const ParseScope scope;
            TSParser* p = pythonParser();
            const std::uint64_t before = parseWaitMicros();
            TSTree* tree = parseWithinBudget(p, growing);
            waited = parseWaitMicros() - before;
            parsed = tree != nullptr;
            if (tree != nullptr) ts_tree_delete(tree);
            ts_parser_delete(p);
            done = true;
        });
        std::this_thread::sleep_for(kHeldPastBudget);
        EXPECT_EQ(done.load(), !c.waits) << c.name;
        // The other scope's pages going back let the tree grow.
        if (other) other->letGo();
        parser.join();
        // A wait longer than the budget does not count against the parse.
        EXPECT_TRUE(parsed) << c.name;
        EXPECT_EQ(waited > 0, c.waits) << c.name;
    }
}

}  // namespace
