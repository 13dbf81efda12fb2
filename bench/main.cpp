// Runs the benchmarks, then prints each figure as a ratio to its floor from
// the same run, with the goals that it meets. Figures are medians of the
// repetitions (the run's own times when there is one repetition), CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "bench/Results.h"

namespace bench {
namespace {

// The table header in summary spells this goal out as text, so a new value has to be written there
// as well.
constexpr double kWalkGoal = 1.15;      // at most this times the floor
constexpr double kFlatnessGoal = 1.30;  // slowest over fastest time per node
constexpr double kLoadGoal = 1.5;
// Sizes become part of the names looked up, so each needs a walk benchmark registered with the
// same argument; one without it shows as "not run".
const long kWalkSizes[] = {10000, 100000, 1000000};

// Seconds per iteration by benchmark name ("walk/plugin/10000").
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // The base class prints the usual console lines first; the figures are kept on the side for
    // summary.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A run stopped by SkipWithError stores no time, so its lookup gives NaN instead of a
            // meaningless ratio.
            if (run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            // The adjusted time is per iteration in the run's own unit, and the multiplier is
            // units per second: 250 in microseconds is 250 / 1e6 = 0.00025 s. Benchmarks with
            // different units thus become comparable.
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                // Other aggregates, such as mean and deviation, are dropped here; stored under the
                // same name they would overwrite the median.
                if (run.aggregate_name == "median") medians_[name] = seconds;
            } else {
                // Repetitions share one name, so the last one stays. That matters only when no
                // median exists, which is the case with one repetition.
                singles_[name] = seconds;
            }
        }
    }
    // Prefers the median. NaN for an unknown name passes through the divisions in summary and
    // comes out of verdict as "not run".
    double seconds(const std::string& name) const {
        if (auto it = medians_.find(name); it != medians_.end()) return it->second;
        if (auto it = singles_.find(name); it != singles_.end()) return it->second;
        return std::nan("");
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> singles_;
};

const char* verdict(double value, double goal) {
    // NaN compares false with everything, so without this test a benchmark that was filtered out
    // would be printed as "NOT met".
    if (std::isnan(value)) return "not run";
    return value <= goal ? "met" : "NOT met";
}

// Call it after the run: the times come from the reporter, and the walk's facts are set while its
// cases are built.
void summary(const MedianReporter& r) {
    std::printf("\nSummary (median CPU time; ratios to the floor measured in the same run)\n");

    std::printf("\nWalk: the plug-in's execute against the floor walker\n");
    std::printf("  %9s %9s %14s %14s %7s  %s\n", "nodes", "calls", "plug-in ns/node", "floor ns/node", "ratio",
                "goal <= 1.15");
    // Starting values that the first measured size replaces; slowest still at 0 after the loop
    // means that no size ran.
    double fastest = INFINITY, slowest = 0;
    for (long size : kWalkSizes) {
        const std::string key = "walk/" + std::to_string(size);
        const double nodes = fact(key + "/nodes");
        // Seconds per walk over nodes, in nanoseconds: 0.0005 s for 10000 nodes is 50 ns per node.
        const double plugin = r.seconds("walk/plugin/" + std::to_string(size)) / nodes * 1e9;
        const double floor = r.seconds("walk/floor/" + std::to_string(size)) / nodes * 1e9;
        const double ratio = plugin / floor;
        if (!std::isnan(plugin)) {
            fastest = std::min(fastest, plugin);
            slowest = std::max(slowest, plugin);
        }
        std::printf("  %9.0f %9.0f %14.2f %14.2f %7.3f  %s\n", nodes, fact(key + "/calls"), plugin, floor, ratio,
                    verdict(ratio, kWalkGoal));
    }
    // With 50 ns at the fastest size and 60 ns at the slowest this is 1.2, within the goal. If
    // only one size ran, it is 1.
    const double flatness = slowest > 0 ? slowest / fastest : std::nan("");
    std::printf("  time per node, slowest over fastest size: %.3f  %s (goal <= %.2f)\n", flatness,
                verdict(flatness, kFlatnessGoal), kFlatnessGoal);
    for (long size : kWalkSizes) {
        const std::string key = "walk/" + std::to_string(size);
        std::printf("  allocations in one walk of %ld nodes: plug-in %.0f, floor %.0f\n", size,
                    fact(key + "/plugin_allocs"), fact(key + "/floor_allocs"));
    }

    std::printf("\nLoad: building the report object against tinyxml2's LoadFile alone\n");
    const double plugin = r.seconds("load/plugin");
    const double floor = r.seconds("load/floor");
    std::printf("  %.0f keys, %.0f rules: plug-in %.2f ms, floor %.2f ms, ratio %.3f  %s (goal <= %.1f)\n",
                fact("load/keys"), fact("load/rules"), plugin * 1e3, floor * 1e3, plugin / floor,
                verdict(plugin / floor, kLoadGoal), kLoadGoal);
    const double read = r.seconds("load/read");
    // Building the table is not timed by itself; it is the plug-in's time minus the reading time,
    // so 30 ms and 22 ms give 8 ms.
    std::printf("  of which reading every name and value that the loader needs (LoadFile, then each Name and\n"
                "  Value once): %.2f ms, %.3f x the floor; building the table: %.2f ms\n",
                read * 1e3, read / floor, (plugin - read) * 1e3);
    // This time is a share of the building time above, not an addition to it.
    std::printf("  of the building, the kernel's first touch of as many fresh pages as the table fills\n"
                "  (measured alone): %.2f ms\n", r.seconds("load/fresh_pages") * 1e3);
    std::printf("  table memory: %.1f bytes per rule (%.2f MB heap in use after the first load, minus before)\n",
                fact("load/table_bytes") / fact("load/rules"), fact("load/table_bytes") / 1e6);

    std::printf("\nLookup in a table of 50,000 names\n");
    std::printf("  miss %.1f ns, hit %.1f ns\n", r.seconds("lookup/miss") * 1e9, r.seconds("lookup/hit") * 1e9);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    // Initialize takes the library's own flags out of argv, so whatever remains afterwards is
    // unknown and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::summary(reporter);
    // A missed goal changes only the printed text, not the exit status.
    return 0;
}
