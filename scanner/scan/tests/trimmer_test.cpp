// Where and when the scan's trims run: on the caller's thread at once
// without a thread of their own; else on that thread, never the caller's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "scanner/scan/Trimmer.h"

namespace {

using scanner::scan::Trimmer;

TEST(Trimmer, WithoutAThreadEachAskTrimsAtOnceOnTheCaller) {
    int trims = 0;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    Trimmer trimmer(false, [&] {
        ++trims;
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    for (int i = 1; i <= 3; ++i) {
        trimmer.ask();
        EXPECT_EQ(trims, i);
    }
    EXPECT_FALSE(elsewhere);
}

TEST(Trimmer, WithAThreadAsksAreTrimmedThereAndTheCallerGoesOn) {
    constexpr auto kPatience = std::chrono::seconds(10);
    std::atomic<int> trims{0};
    std::atomic<bool> onCaller{false};
    std::atomic<bool> release{false};
    const std::thread::id caller = std::this_thread::get_id();
    {
        Trimmer trimmer(true, [&] {
            if (std::this_thread::get_id() == caller) onCaller = true;
            ++trims;
            while (!release) std::this_thread::yield();  // a long trim
        });
        trimmer.ask();
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (trims == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_EQ(trims, 1);
        // Asks while it runs return at once and make one trim more, not one each.
        trimmer.ask();
        trimmer.ask();
        release = true;
        while (trims < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_EQ(trims, 2);
    }
    EXPECT_LE(trims, 2);
    EXPECT_FALSE(onCaller);
}

}  // namespace
