// The walk: the plug-in's execute, loaded from its module, against the floor
// walker, both over the same synthetic program served by the same lean host.
// Before any timing, one run of each is checked to make the very same host
// calls (digest of every call and the object it was made on) and to hand
// every object back.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench/FloorWalker.h"
#include "bench/LeanHost.h"
#include "bench/Results.h"
#include "bench/Synthetic.h"
#include "tests/support/Module.h"

namespace bench {
namespace {

struct WalkCase {
    explicit WalkCase(std::size_t size) : program(walkProgram(size)), host(program), floor(&host, walkTable()) {}
    Program program;
    LeanHost host;
    FloorWalker floor;
    IReport* plugin = nullptr;
    std::string error;  // why the case cannot be timed
};

fake::PluginFolder& walkFolder() {
    static fake::PluginFolder folder(configXml(walkTable()));
    return folder;
}

struct RunRecord {
    int result;
    std::uint64_t digest;
    std::uint64_t calls;
    unsigned long long allocations;
};

RunRecord recordRun(LeanHost& host, IReport& report) {
    report.execute(0);  // grows the host's handle pool to the walk's depth
    host.resetRecord();
    const unsigned long long before = allocationCount();
    const int result = report.execute(0);
    return {result, host.digest(), host.callCount(), allocationCount() - before};
}

WalkCase& walkCase(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<WalkCase>> cases;
    auto& slot = cases[size];
    if (slot) return *slot;
    slot = std::make_unique<WalkCase>(size);
    WalkCase& c = *slot;
    const fake::Registration reg = walkFolder().regist(c.host);
    c.plugin = reg.report;
    if (!reg.boxes.empty()) c.error = "config.xml refused: " + reg.boxes;

    const RunRecord plugin = recordRun(c.host, *c.plugin);
    const RunRecord floor = recordRun(c.host, c.floor);
    if (plugin.result != 0 || floor.result != 0) c.error = "a walk failed";
    if (plugin.digest != floor.digest || plugin.calls != floor.calls)
        c.error = "the plug-in and the floor made different host calls (" + std::to_string(plugin.calls) + " and " +
                  std::to_string(floor.calls) + ")";
    if (c.host.outstanding() != 0) c.error = "handles not handed back";
    if (c.host.count(Op::ParseSql) == 0 || c.host.count(Op::ReportNode) == 0 || c.host.count(Op::ReportName) == 0)
        c.error = "the program misses a path of the matcher";

    const std::string key = "walk/" + std::to_string(size);
    setFact(key + "/nodes", static_cast<double>(c.program.programNodes));
    setFact(key + "/calls", static_cast<double>(plugin.calls));
    setFact(key + "/plugin_allocs", static_cast<double>(plugin.allocations));
    setFact(key + "/floor_allocs", static_cast<double>(floor.allocations));
    return c;
}

void timeWalk(benchmark::State& state, bool plugin) {
    WalkCase& c = walkCase(static_cast<std::size_t>(state.range(0)));
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    IReport& report = plugin ? *c.plugin : static_cast<IReport&>(c.floor);
    for (auto _ : state) benchmark::DoNotOptimize(report.execute(0));
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(c.program.programNodes),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void walkPlugin(benchmark::State& state) { timeWalk(state, true); }
void walkFloor(benchmark::State& state) { timeWalk(state, false); }

constexpr std::int64_t kSizes[] = {10000, 100000, 1000000};

void sizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t n : kSizes) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(walkPlugin)->Name("walk/plugin")->Apply(sizes);
BENCHMARK(walkFloor)->Name("walk/floor")->Apply(sizes);

}  // namespace
}  // namespace bench
