// The matcher's lookup in a table of 50,000 names, for names that it holds
// and names of the same shape that it does not. The configuration layer is
// compiled into this binary so that its lookup can be called alone; the table
// is filled by the layer's own reader from the same file text as the load's.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <algorithm>
#include <random>

#include "bench/LeanHost.h"
#include "bench/Synthetic.h"
#include "sql/VORKConfig.h"

namespace bench {
namespace {

constexpr std::size_t kKeys = 50000;

class TableProbe : public vork::VORKConfig {
public:
    TableProbe(IHost* host, const std::string& xml) : VORKConfig(host) {
        tinyxml2::XMLDocument document;
        if (document.Parse(xml.data(), xml.size()) == tinyxml2::XML_SUCCESS) parseFunctions(document.RootElement());
    }
    using VORKConfig::findRules;
    std::size_t size() const { return funcTable.size(); }
};

struct LookupCase {
    LookupCase() : host(program), probe(&host, configXml(largeTable(kKeys))), misses(absentNames(kKeys)) {
        for (const Entry& e : largeTable(kKeys)) hits.push_back(e.code);
        std::shuffle(hits.begin(), hits.end(), std::mt19937(5));
    }
    Program program;
    LeanHost host;
    TableProbe probe;
    std::vector<std::string> hits;
    std::vector<std::string> misses;
};

LookupCase& lookupCase() {
    static LookupCase c;
    return c;
}

// Walks the names in a shuffled order, so that the table is met as a long
// run of different calls meets it, not one hot path.
void timeLookup(benchmark::State& state, bool hit) {
    LookupCase& c = lookupCase();
    const std::vector<std::string>& names = hit ? c.hits : c.misses;
    if (c.probe.size() != kKeys || (c.probe.findRules(names.front()) != nullptr) != hit) {
        state.SkipWithError("the table does not hold what the file says");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.probe.findRules(names[i]));
        if (++i == names.size()) i = 0;
    }
}

void lookupMiss(benchmark::State& state) { timeLookup(state, false); }
void lookupHit(benchmark::State& state) { timeLookup(state, true); }

BENCHMARK(lookupMiss)->Name("lookup/miss");
BENCHMARK(lookupHit)->Name("lookup/hit");

}  // namespace
}  // namespace bench
