// Handing freed pages back: the scan's peak depends on it, and a build that
// quietly compiled it to nothing would still pass every other test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "scanner/frontend/FreedMemory.h"
#include "scanner/frontend/tests/ResidentMemory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

constexpr std::size_t kBlocks = 64 * 1024;
constexpr std::size_t kBlockBytes = 1024;  // small enough for the heap, not a mapping of its own
constexpr long kLeastGiven = 32L << 20;    // of the 64 MiB freed

// Keeps the compiler from proving the blocks unused and leaving out their
// allocation (clang does, with malloc and free in sight).
void escape(char* p) { asm volatile("" : : "r"(p) : "memory"); }

using scanner::frontend::testing::residentBytes;

TEST(FreedMemory, FreedBlocksBelowOneInUseGoBackToTheSystem) {
#ifndef __GLIBC__
    GTEST_SKIP() << "only glibc keeps freed pages";
#endif
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
    std::vector<char*> blocks;
    blocks.reserve(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        char* b = static_cast<char*>(std::malloc(kBlockBytes));
        for (std::size_t k = 0; k < kBlockBytes; k += 64) b[k] = static_cast<char>(k);
        escape(b);
        blocks.push_back(b);
    }
    char* pin = static_cast<char*>(std::malloc(kBlockBytes));  // keeps the freed ones from the top of the heap
    pin[0] = 1;
    escape(pin);
    for (char* b : blocks) std::free(b);
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    scanner::frontend::returnFreedMemory();
    const long after = residentBytes();
    std::free(pin);
    EXPECT_LT(after, before - kLeastGiven) << "resident " << before << " -> " << after << " bytes";
}

}  // namespace
