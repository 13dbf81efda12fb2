// What the benchmarks learn besides their timings (node counts, allocations,
// memory), kept by name for the summary that follows the run.
#pragma once
#include <string>

namespace bench {

void setFact(const std::string& name, double value);
// NaN when the fact was never set (its benchmark did not run).
double fact(const std::string& name);

// Heap in use by the process (glibc's mallinfo2), for memory deltas.
double heapInUse();
// Calls of operator new so far, counted by the benchmark binary's own
// replacement, which the loaded module also uses.
unsigned long long allocationCount();

}  // namespace bench
