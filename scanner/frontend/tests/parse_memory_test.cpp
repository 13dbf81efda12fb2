// tree-sitter's memory inside a ParseScope: a tree's pages go back to the
// system when its scope closes, and a block that outlives its scope (a
// parser kept for the next file) stays valid, keeping the pool until it goes.
#include <gtest/gtest.h>
#include <tree_sitter/api.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "scanner/frontend/ParseMemory.h"

extern "C" const TSLanguage* tree_sitter_python();

namespace {

using scanner::frontend::outlivedParseScopes;
using scanner::frontend::ParseScope;
using scanner::frontend::threadParsePool;

// A tree of some tens of megabytes, far beyond the pages a thread keeps.
constexpr std::size_t kSourceBytes = 1u << 20;
constexpr long kLeastGivenBack = 8L << 20;

std::string source() {
    std::string text;
    while (text.size() < kSourceBytes) text += "cur.execute('SELECT a, b FROM t WHERE c = %s', (x, y))\n";
    return text;
}

long residentBytes() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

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
        during = residentBytes();
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
    const long after = residentBytes();
    EXPECT_EQ(threadParsePool().liveBlocks, 0u);
    EXPECT_EQ(threadParsePool().mappedBytes, idle);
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
