#include "bench/Results.h"

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>

namespace bench {
namespace {
std::map<std::string, double>& facts() {
    static std::map<std::string, double> all;
    return all;
}
std::atomic<unsigned long long> allocations{0};
}  // namespace

void setFact(const std::string& name, double value) { facts()[name] = value; }

double fact(const std::string& name) {
    const auto it = facts().find(name);
    return it == facts().end() ? std::nan("") : it->second;
}

double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

unsigned long long allocationCount() { return allocations.load(std::memory_order_relaxed); }

}  // namespace bench

// Counts every allocation of the process, the module's included: the
// executable's replacement is the one that the dynamic linker binds.
void* operator new(std::size_t size) {
    bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
