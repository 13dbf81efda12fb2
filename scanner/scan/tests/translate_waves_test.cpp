/*
 * Checks how translation work is cut into waves: a plan turns the source and model sizes of past
 * waves into the next wave's byte count, and a separate function turns a byte count into the index
 * where the wave stops. Both tests run tables of cases, with a fresh plan for each case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scanner/scan/TranslateWaves.h"

namespace {

using scanner::scan::WaveBounds;
using scanner::scan::WavePlan;
using scanner::scan::waveEnd;

TEST(TranslateWaves, AWaveTakesTheSourceThatAddsTheBoundedModelAtTheDensestRateMet) {
    const WaveBounds bounds{800, 100, 2000};
    struct Wave {
        std::size_t source, model;
    };
    // `ran` is fed to the plan in order. After {400, 1600} the rate is 4, so a model bound of 800
    // gives 800 / 4 = 200 source bytes; {100, 8000} would give 10 and is raised to 100.
    struct Case {
        const char* name;
        std::vector<Wave> ran;
        std::size_t next;
    };
    const Case cases[] = {
        {"the first guess, two bytes a byte", {}, 400},
        {"the first wave replaces the guess", {{400, 400}}, 800},
        {"a thinner wave after a denser one keeps the denser", {{400, 1600}, {400, 400}}, 200},
        {"a denser wave after a thinner one", {{400, 400}, {400, 1600}}, 200},
        {"too dense: the least", {{100, 8000}}, 100},
        {"too thin: the most", {{1000, 100}}, 2000},
        {"no model at all: the most", {{1000, 0}}, 2000},
        {"a wave of no source tells nothing", {{0, 10}}, 400},
    };
    for (const Case& c : cases) {
        WavePlan plan(bounds, 2.0);
        for (const Wave& w : c.ran) plan.ran(w.source, w.model);
        EXPECT_EQ(plan.nextBytes(), c.next) << c.name;
    }
}

TEST(TranslateWaves, AWaveEndsAtTheFileThatReachesItsBytesAndTakesOneAtLeast) {
    const std::vector<std::size_t> sizes{5, 5, 20, 5};
    struct Case {
        const char* name;
        // `end` is one past the last file taken: from 0 with 6 bytes, 5 falls short and 5 + 5
        // reaches it, so 2.
        std::size_t begin, bytes, end;
    };
    const Case cases[] = {
        {"the file that reaches it is in", 0, 6, 2},
        {"exactly reached", 0, 10, 2},
        {"one file larger than the wave", 2, 1, 3},
        {"no bytes still takes one", 1, 0, 2},
        {"the rest, short of the bytes", 1, 100, 4},
        {"nothing left", 4, 10, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(waveEnd(sizes, c.begin, c.bytes), c.end) << c.name;
}

}  // namespace
