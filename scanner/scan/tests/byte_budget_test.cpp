/*
 * Checks a byte counter that makes threads wait for room, and the loop that runs tasks under it.
 * The first two tests drive the counter directly: bytes are taken on this thread, a second thread
 * asks for its own, and a flag tells whether it got through. The third runs sixteen tasks of mixed
 * sizes on 1, 4 and 16 threads and adds up the bytes running. The last is plain arithmetic on the
 * budget that a list of sizes gives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "scanner/scan/ByteBudget.h"

namespace {

using scanner::scan::ByteBudget;
using scanner::scan::forEachWithinBudget;
constexpr auto kLongEnoughToBlock = std::chrono::milliseconds(50);

// take(bytes) on another thread; `granted` turns true once it returns.
struct Waiter {
    // Declared before the thread, so it is set to false before the thread can write to it. Join
    // the thread before a Waiter goes: destroying a joinable std::thread ends the program.
    std::atomic<bool> granted{false};
    std::thread thread;
    Waiter(ByteBudget& budget, std::size_t bytes)
        : thread([&budget, bytes, this] {
              budget.take(bytes);
              granted = true;
          }) {}
};

TEST(ByteBudget, AClaimWaitsUntilItFitsAndOneLargerThanTheBudgetRunsAlone) {
    struct Case {
        const char* name;
        std::size_t held;   // taken first, on this thread
        std::size_t asked;  // then asked for on another
        bool waits;
    };
    // Against a budget of 100: 60 + 40 fills it exactly and goes ahead, 60 + 41 has to wait, and
    // 500 is granted only while nothing else is held.
    const Case cases[] = {
        {"fits beside", 60, 40, false},
        {"one byte too many", 60, 41, true},
        {"larger than the budget, nothing held", 0, 500, false},
        {"larger than the budget, something held", 1, 500, true},
    };
    for (const Case& c : cases) {
        ByteBudget budget(100);
        if (c.held != 0) budget.take(c.held);
        Waiter w(budget, c.asked);
        if (c.waits) {
            std::this_thread::sleep_for(kLongEnoughToBlock);
            EXPECT_FALSE(w.granted) << c.name;
            budget.give(c.held);
        }
        w.thread.join();
        EXPECT_TRUE(w.granted) << c.name;
    }
}

TEST(ByteBudget, AClaimHandsItsBytesBackWhenItEnds) {
    ByteBudget budget(10);
    { const ByteBudget::Claim whole(budget, 10); }
    Waiter w(budget, 10);
    w.thread.join();
    EXPECT_TRUE(w.granted);
}

TEST(ByteBudget, EveryTaskRunsOnceAndTheBytesRunningAtOnceStayWithinTheBudget) {
    constexpr std::size_t kLimit = 100;
    const std::vector<std::size_t> bytes = {5, 60, 30, 250, 10, 45, 0, 99, 100, 1, 70, 30, 101, 2, 55, 40};
    for (unsigned threads : {1u, 4u, 16u}) {
        ByteBudget budget(kLimit);
        std::vector<std::atomic<int>> runs(bytes.size());
        std::mutex lock;
        std::size_t running = 0;
        bool overrun = false;
        forEachWithinBudget(
            bytes.size(), threads, budget, [&](std::size_t i) { return bytes[i]; },
            [&](std::size_t i) {
                ++runs[i];
                {
                    // A task larger than the budget passes only when the sum is its own size: 250
                    // alone is fine, but even the task of 0 bytes starting beside it counts as an
                    // overrun.
                    const std::lock_guard<std::mutex> hold(lock);
                    running += bytes[i];
                    // Beyond the budget only a task that is larger than it, alone.
                    if (running > kLimit && running != bytes[i]) overrun = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::lock_guard<std::mutex> hold(lock);
                // Taken off while the task still runs, so the sum does not count a task that has
                // already ended.
                running -= bytes[i];
            });
        EXPECT_FALSE(overrun) << threads << " threads";
        for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(runs[i], 1) << "task " << i << ", " << threads << " threads";
    }
}

TEST(ByteBudget, ABudgetHoldsTheLargestFilesSideBySideAndNeverLessThanItsLeast) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        std::size_t expected;
    };
    // Three times the largest size, but at least 100: 3 x 30 = 90 gives 100, 3 x 50 gives 150.
    constexpr std::size_t kLeast = 100;
    constexpr std::size_t kSideBySide = 3;
    const Case cases[] = {
        {"no files", {}, kLeast},
        {"small files", {10, 30, 20}, kLeast},
        {"the largest past a third of the least", {10, 50, 20}, 150},
        {"the largest counts, wherever it is", {500, 1, 2}, 1500},
    };
    for (const Case& c : cases) EXPECT_EQ(scanner::scan::budgetFor(c.sizes, kLeast, kSideBySide), c.expected) << c.name;
}

}  // namespace
