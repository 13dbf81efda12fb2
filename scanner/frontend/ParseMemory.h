// Where tree-sitter's memory comes from while a file is parsed. A parse tree
// takes tens of times the bytes of its file and lives only while the file is
// read; from malloc, its freed pages stayed in the thread's own arena, pinned
// there by the units allocated among them and reused by no other thread, so
// that N threads held N arenas of spent trees. Inside a ParseScope, every
// tree-sitter allocation of the thread comes from the thread's own pool of
// pages mapped from the system, and the pool goes back whole when the scope
// closes; outside one, tree-sitter allocates with malloc (the queries built
// once, the SQL of the run). A block is freed by its origin, which its
// address tells, wherever it is freed on the thread that made it.
//
// Whoever parses opens the scope before making the parser and lets the tree,
// every cursor and the parser go before it closes: declare the scope first.
// Nothing of tree-sitter's made inside a scope may pass to another thread,
// nor outlive it (a query or parser kept for the next file). A block that
// does outlive its scope stays valid: the pool, with all its pages, waits
// until the last such block is freed, and outlivedParseScopes counts it.
//
// Linking this file sets tree-sitter's allocator for the whole process. Its
// blocks are aligned for tree-sitter's own types (8 bytes), not malloc's 16.
#pragma once
#include <cstddef>
#include <cstdint>

namespace scanner::frontend {

// Nests: the pool goes back when the outermost scope of the thread closes.
class ParseScope {
public:
    ParseScope();
    ~ParseScope();
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;
};

// What the calling thread's pool holds now.
struct ParsePoolState {
    std::size_t mappedBytes = 0;  // pages taken from the system, the ones kept between scopes included
    std::size_t liveBlocks = 0;   // tree-sitter's allocations from the pool not yet freed
    std::size_t scopes = 0;       // opened on the thread so far, nested ones included
};
ParsePoolState threadParsePool();

// Hands back the calling thread's pool, its kept pages with it, when none of
// its scopes is open and none of its blocks lives: for a thread that parses no
// more files, as the one thread of a scan after its read. A later scope
// makes the pool again.
void releaseThreadParsePool();

// The scopes, over the whole process, that closed with blocks of theirs alive.
std::size_t outlivedParseScopes();

// The pool pages mapped now over all threads beyond those each keeps between
// scopes: what the parse trees alive at this moment really take, where a
// file's bytes foretell it badly (one of Go's generated tables took 90 times
// its source, Python 40 to 60).
std::size_t parsePagesInUse();

// Bounds the pages of the trees being parsed at once over all threads (0,
// the default: no bound), set before a scan. A tree about to grow past it
// waits, inside tree-sitter's allocation, while another thread's parse runs,
// and goes on when room comes back; the last parse running never waits, so
// that one tree larger than the bound still grows. Unlike waitForParseRoom it
// bounds the trees that started small and grew large.
void setParseRoom(std::size_t limit);

// A bound for one scope (a scan's read), none after.
class ScopedParseRoom {
public:
    explicit ScopedParseRoom(std::size_t limit) { setParseRoom(limit); }
    ~ScopedParseRoom() { setParseRoom(0); }
    ScopedParseRoom(const ScopedParseRoom&) = delete;
    ScopedParseRoom& operator=(const ScopedParseRoom&) = delete;
};

// The microseconds that the calling thread has waited for room so far, so
// that its parse's time budget can leave them out.
std::uint64_t parseWaitMicros();

// Blocks while parsePagesInUse() is above `limit` and some thread is inside
// a ParseScope, and returns once a scope's pages going back leave room; with
// no scope open anywhere it returns at once, so that a tree larger than the
// limit still gets parsed. Only outside a ParseScope of the caller's own:
// inside one it would wait for itself.
void waitForParseRoom(std::size_t limit);

}  // namespace scanner::frontend
