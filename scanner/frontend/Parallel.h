// Work spread over threads where its results are gathered in index order, so
// that what comes out is the same for any number of threads.
#pragma once
#include <cstddef>
#include <functional>

namespace scanner::frontend {

// Runs task(i) for every i < count on `threads` threads (the caller's own when
// it is 1 or there is one task), each taking the next index as it becomes
// free. Tasks may run in any order and at once; the call returns when all are
// done. An exception that a task throws ends the process: the tasks given
// here do not throw.
void forEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace scanner::frontend
