#include "scanner/frontend/ParseMemory.h"

#include <tree_sitter/api.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

namespace scanner::frontend {
namespace {

// Pages a thread keeps mapped from one scope to the next: most files' parses
// fit, and without them every file faulted in fresh pages of its own.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
// A tree within this share of the room never waits for it: the trees of
// the usual files go on, and the few large ones wait for each other.
constexpr std::size_t kSmallTreesInRoom = 8;
// tree-sitter's blocks hold nothing wider than a pointer or a 64-bit integer
// (no long double, no vector types): malloc's 16 would pad a tree's blocks,
// most of them under 128 bytes, by a twelfth.
constexpr std::size_t kAlignment = alignof(std::uint64_t);
static_assert(alignof(void*) <= kAlignment && alignof(double) <= kAlignment);

[[noreturn]] void outOfMemory(std::size_t bytes) {
    // As tree-sitter's own allocator does: it has no way to go on without.
    std::fprintf(stderr, "virodu: tree-sitter failed to allocate %zu bytes\n", bytes);
    std::abort();
}

std::atomic<std::size_t> outlived{0};

// What waitForParseRoom waits on, over all threads.
std::atomic<std::size_t> pagesInUse{0};  // mapped beyond the kept pages
std::atomic<std::size_t> openScopes{0};  // outermost ones, one a thread at most
std::atomic<std::size_t> waiters{0};
std::atomic<std::size_t> roomLimit{0};  // 0: trees grow freely
std::mutex roomLock;
std::condition_variable roomFreed;
std::size_t stalled = 0;  // open scopes waiting to grow; guarded by roomLock
thread_local std::uint64_t waitedMicros = 0;

// Before the calling thread, inside its outermost scope, maps `bytes` more
// for its tree: waits while they would not fit in the room and another
// thread's parse still runs, which gives its pages back when it ends; the
// last parse running never waits, so that some tree always grows.
void waitToGrow(std::size_t own, std::size_t bytes) {
    const std::size_t limit = roomLimit.load(std::memory_order_relaxed);
    auto fits = [&] { return pagesInUse.load() + bytes <= limit; };
    if (limit == 0 || own + bytes <= limit / kSmallTreesInRoom || fits()) return;
    std::unique_lock<std::mutex> hold(roomLock);
    ++stalled;
    auto mayGrow = [&] { return fits() || openScopes.load() <= stalled; };
    if (!mayGrow()) {
        const auto start = std::chrono::steady_clock::now();
        ++waiters;
        roomFreed.wait(hold, mayGrow);
        --waiters;
        waitedMicros += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    }
    --stalled;
}

// After pages went back or a scope closed. The waiters count is read after
// the change, and a waiter counts itself before it looks, so that none
// misses it; without waiters a closing scope takes no lock.
void tellWaiters() {
    if (waiters.load() == 0) return;
    { const std::lock_guard<std::mutex> hold(roomLock); }
    roomFreed.notify_all();
}

// Whole mappings of the system's, each remembered, so that a block's origin
// is told by its address alone.
class PageResource : public std::pmr::memory_resource {
public:
    ~PageResource() override {
        for (const Mapping& m : maps_) vork::platform::unmapPages(m.begin, m.bytes);
    }

    // Pages kept for the resource's lifetime, left out of pagesInUse: every
    // thread's together would fill a small limit with nothing parsed.
    void* keep(std::size_t bytes) { return map(bytes); }

    // The bytes from `p` to the end of its mapping; 0 when it is none of these.
    std::size_t bytesFrom(const void* p) const {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        for (const Mapping& m : maps_) {
            const auto begin = reinterpret_cast<std::uintptr_t>(m.begin);
            if (at >= begin && at - begin < m.bytes) return m.bytes - (at - begin);
        }
        return 0;
    }

    std::size_t mappedBytes() const {
        std::size_t sum = 0;
        for (const Mapping& m : maps_) sum += m.bytes;
        return sum;
    }

    // While its thread parses: a tree that grows may wait for room.
    void setParsing(bool parsing) { parsing_ = parsing; }

private:
    struct Mapping {
        void* begin;
        std::size_t bytes;
    };

    // Pages are aligned beyond anything a resource above asks for.
    void* do_allocate(std::size_t bytes, std::size_t) override {
        if (parsing_) waitToGrow(mappedBytes() - kKeptBytes, bytes);
        void* pages = map(bytes);
        pagesInUse += bytes;
        return pages;
    }

    void* map(std::size_t bytes) {
        void* pages = vork::platform::mapPages(bytes);
        if (pages == nullptr) outOfMemory(bytes);
        maps_.push_back(Mapping{pages, bytes});
        return pages;
    }

    void do_deallocate(void* p, std::size_t bytes, std::size_t) override {
        for (std::size_t i = 0; i < maps_.size(); ++i) {
            if (maps_[i].begin != p) continue;
            maps_[i] = maps_.back();
            maps_.pop_back();
            break;
        }
        vork::platform::unmapPages(p, bytes);
        pagesInUse -= bytes;
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<Mapping> maps_;  // few: the kept pages, then chunks that grow by half each time
    bool parsing_ = false;
};

// One thread's: an arena of pages, cut in order and given back whole. A
// block freed inside a scope is only counted, its room coming back with the
// scope's: a parse frees next to nothing, as tree-sitter reuses its subtrees
// itself (over calibre's gui2 and Go's github.com, the blocks alive at a
// parse's peak were within a thousandth of its finished tree's), and a pool
// of blocks by size (std::pmr::unsynchronized_pool_resource) made the scan of
// Go's sources on one thread a fifth slower than malloc.
class ParsePool {
public:
    // Members go in reverse: the arena's chunks, then the kept pages with the PageResource.
    ParsePool() : kept_(pages_.keep(kKeptBytes)), arena_(kept_, kKeptBytes, &pages_) {}
    ParsePool(const ParsePool&) = delete;
    ParsePool& operator=(const ParsePool&) = delete;

    bool open() const { return depth_ > 0; }
    bool idle() const { return depth_ == 0 && live_ == 0; }
    std::size_t bytesFrom(const void* p) const { return pages_.bytesFrom(p); }
    ParsePoolState state() const { return ParsePoolState{pages_.mappedBytes(), live_, scopes_}; }

    void enter() {
        if (depth_++ == 0) {
            ++openScopes;
            pages_.setParsing(true);
        }
        ++scopes_;
    }
    void leave() {
        if (--depth_ > 0) return;
        pages_.setParsing(false);
        if (live_ == 0) {
            arena_.release();
        } else {
            outlived.fetch_add(1, std::memory_order_relaxed);
        }
        --openScopes;
        tellWaiters();
    }

    void* allocate(std::size_t bytes) {
        void* p = arena_.allocate(bytes == 0 ? 1 : bytes, kAlignment);
        ++live_;
        return p;
    }

    void deallocate() {
        // The last block of a scope that closed without it takes the pool back with it.
        if (--live_ != 0 || depth_ != 0) return;
        arena_.release();
        tellWaiters();
    }

    // No block knows its size: the copy takes what the new block holds, or
    // all up to the end of the old one's mapping, which is the pool's own
    // memory whatever lies beyond the block; the new block itself may, as it
    // often comes right after the old one.
    void* reallocate(void* p, std::size_t bytes, std::size_t readable) {
        void* moved = allocate(bytes);
        std::memmove(moved, p, bytes < readable ? bytes : readable);
        deallocate();
        return moved;
    }

private:
    PageResource pages_;
    void* kept_;
    std::pmr::monotonic_buffer_resource arena_;
    int depth_ = 0;
    std::size_t live_ = 0;
    std::size_t scopes_ = 0;
};

// Trivially destructible, so that tree-sitter's frees in the destructors of
// other thread-locals still find it, or find it gone.
thread_local ParsePool* threadPool = nullptr;

// The thread's pool, made at its first scope. One that a block still uses
// when the thread ends is left to the process, as freeing it would free the
// block.
ParsePool& poolOfThread() {
    struct Owner {
        ~Owner() {
            if (threadPool == nullptr || !threadPool->idle()) return;
            delete threadPool;
            threadPool = nullptr;
        }
    };
    thread_local Owner owner;
    if (threadPool == nullptr) threadPool = new ParsePool();
    return *threadPool;
}

void* parseMalloc(std::size_t bytes) {
    ParsePool* pool = threadPool;
    if (pool != nullptr && pool->open()) return pool->allocate(bytes);
    void* p = std::malloc(bytes);
    if (p == nullptr && bytes != 0) outOfMemory(bytes);
    return p;
}

void* parseCalloc(std::size_t count, std::size_t size) {
    ParsePool* pool = threadPool;
    if (pool != nullptr && pool->open()) {
        if (size != 0 && count > SIZE_MAX / size) outOfMemory(SIZE_MAX);
        void* p = pool->allocate(count * size);
        std::memset(p, 0, count * size);
        return p;
    }
    void* p = std::calloc(count, size);
    if (p == nullptr && count != 0 && size != 0) outOfMemory(count * size);
    return p;
}

// A block keeps its origin: one of malloc's grows with realloc even inside a scope.
void* parseRealloc(void* p, std::size_t bytes) {
    if (p == nullptr) return parseMalloc(bytes);
    ParsePool* pool = threadPool;
    if (pool != nullptr)
        if (const std::size_t readable = pool->bytesFrom(p); readable != 0) return pool->reallocate(p, bytes, readable);
    void* moved = std::realloc(p, bytes);
    if (moved == nullptr && bytes != 0) outOfMemory(bytes);
    return moved;
}

void parseFree(void* p) {
    if (p == nullptr) return;
    ParsePool* pool = threadPool;
    if (pool != nullptr && pool->bytesFrom(p) != 0) {
        pool->deallocate();
    } else {
        std::free(p);
    }
}

// Before main, while one thread runs. What tree-sitter allocated before is
// malloc's, and freed as such.
[[maybe_unused]] const bool installed = [] {
    ts_set_allocator(parseMalloc, parseCalloc, parseRealloc, parseFree);
    return true;
}();

}  // namespace

ParseScope::ParseScope() { poolOfThread().enter(); }

ParseScope::~ParseScope() { threadPool->leave(); }

ParsePoolState threadParsePool() { return threadPool == nullptr ? ParsePoolState{} : threadPool->state(); }

void releaseThreadParsePool() {
    if (threadPool == nullptr || !threadPool->idle()) return;
    delete threadPool;
    threadPool = nullptr;
}

std::size_t outlivedParseScopes() { return outlived.load(std::memory_order_relaxed); }

std::size_t parsePagesInUse() { return pagesInUse.load(); }

void setParseRoom(std::size_t limit) { roomLimit.store(limit, std::memory_order_relaxed); }

std::uint64_t parseWaitMicros() { return waitedMicros; }

void waitForParseRoom(std::size_t limit) {
    auto room = [&] { return pagesInUse.load() <= limit || openScopes.load() == 0; };
    if (room()) return;
    std::unique_lock<std::mutex> hold(roomLock);
    ++waiters;
    roomFreed.wait(hold, room);
    --waiters;
}

}  // namespace scanner::frontend
