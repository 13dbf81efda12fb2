// The load: building a report object over a config.xml of 50,000 "Key"
// elements with three rules each, against tinyxml2 loading the same file
// into a document and nothing else. Report objects are never destroyed, so
// every timed build keeps its table: the iteration count is fixed to bound
// the memory that the run takes.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <sys/mman.h>

#include <memory>

#include "bench/LeanHost.h"
#include "bench/Results.h"
#include "bench/Synthetic.h"
#include "tests/support/Module.h"

namespace bench {
namespace {

constexpr std::size_t kKeys = 50000;
constexpr std::size_t kRulesPerKey = 3;
constexpr benchmark::IterationCount kLoadsPerRepetition = 4;

// One statement calling the file's last key with the class of its first
// rule, whose argument is unparsable: parse_sql shows that the table holds
// the last key, and the fallback log line that the matcher ran.
Program lastKeyProgram(const std::string& code) {
    Program p;
    p.strings = {code, "select"};
    p.package = "java.sql";
    p.className = "Statement";
    p.nodes = {{14, 0, 0, 1, kNone, 1}, {5, 0, 1, kNone, kNone, -1}};
    p.programNodes = p.nodes.size();
    p.stmts = {{0, 0}};
    return p;
}

struct LoadCase {
    LoadCase()
        : table(largeTable(kKeys)),
          folder(configXml(table)),
          program(lastKeyProgram(table.back().code)),
          host(program) {
        const double heapBefore = heapInUse();
        const fake::Registration reg = folder.regist(host);
        const double heapAfter = heapInUse();
        if (!reg.boxes.empty()) error = "config.xml refused: " + reg.boxes;
        reg.report->execute(0);
        if (host.count(Op::ParseSql) != 1) error = "the loaded table lacks the file's last key";
        setFact("load/keys", kKeys);
        setFact("load/rules", kKeys * kRulesPerKey);
        setFact("load/table_bytes", heapAfter - heapBefore);
    }
    std::vector<Entry> table;
    fake::PluginFolder folder;
    Program program;
    LeanHost host;
    std::string error;
};

LoadCase& loadCase() {
    static LoadCase c;
    return c;
}

void loadPlugin(benchmark::State& state) {
    LoadCase& c = loadCase();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(c.folder.regist(c.host).report);
}

void loadFloor(benchmark::State& state) {
    LoadCase& c = loadCase();
    const std::string path = c.folder.configPath();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        benchmark::DoNotOptimize(document.LoadFile(path.c_str()));
    }
}

// Not a floor of the goal, but where the time goes: LoadFile and then every
// element and attribute name and value that the loader must read, which
// tinyxml2 decodes only when first asked.
void loadRead(benchmark::State& state) {
    LoadCase& c = loadCase();
    const std::string path = c.folder.configPath();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        benchmark::DoNotOptimize(document.LoadFile(path.c_str()));
        for (const tinyxml2::XMLElement* key = document.RootElement()->FirstChildElement(); key != nullptr;
             key = key->NextSiblingElement()) {
            benchmark::DoNotOptimize(key->Name());
            for (const tinyxml2::XMLAttribute* a = key->FirstAttribute(); a != nullptr; a = a->Next()) {
                benchmark::DoNotOptimize(a->Name());
                benchmark::DoNotOptimize(a->Value());
            }
            for (const tinyxml2::XMLElement* rule = key->FirstChildElement(); rule != nullptr;
                 rule = rule->NextSiblingElement()) {
                benchmark::DoNotOptimize(rule->Name());
                for (const tinyxml2::XMLAttribute* a = rule->FirstAttribute(); a != nullptr; a = a->Next()) {
                    benchmark::DoNotOptimize(a->Name());
                    benchmark::DoNotOptimize(a->Value());
                }
            }
        }
    }
}

// Not a floor either: what the kernel takes to hand out as many fresh pages
// as the loaded table fills. Every timed build keeps its table, so each one
// pays this; the floor's document reuses the memory of the one before.
void freshPages(benchmark::State& state) {
    LoadCase& c = loadCase();
    const auto bytes = static_cast<std::size_t>(fact("load/table_bytes"));
    constexpr std::size_t kPage = 4096;
    for (auto _ : state) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            break;
        }
        auto* bytesAt = static_cast<volatile unsigned char*>(memory);
        for (std::size_t at = 0; at < bytes; at += kPage) bytesAt[at] = 1;
        munmap(memory, bytes);
    }
    benchmark::DoNotOptimize(c.error);
}

BENCHMARK(loadPlugin)->Name("load/plugin")->Iterations(kLoadsPerRepetition)->Unit(benchmark::kMillisecond);
BENCHMARK(loadFloor)->Name("load/floor")->Iterations(kLoadsPerRepetition)->Unit(benchmark::kMillisecond);
BENCHMARK(loadRead)->Name("load/read")->Iterations(kLoadsPerRepetition)->Unit(benchmark::kMillisecond);
BENCHMARK(freshPages)->Name("load/fresh_pages")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
