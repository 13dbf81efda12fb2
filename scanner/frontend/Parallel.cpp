#include "scanner/frontend/Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace scanner::frontend {

void forEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) task(i);
    };
    std::vector<std::thread> pool;
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    // The caller is one of the threads: one fewer to start and join.
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

}  // namespace scanner::frontend
