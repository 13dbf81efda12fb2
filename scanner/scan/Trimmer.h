// A chore that the scan's one-at-a-time part asks for and need not wait for:
// handing freed pages back (malloc_trim) takes every thread's allocator in
// turn, and done on the joining's one thread it held up every file behind it.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace scanner::scan {

class Trimmer {
public:
    // With `ownThread`, `trim` runs on a thread of the Trimmer's own when
    // asked; without, at once on the caller's.
    Trimmer(bool ownThread, std::function<void()> trim);
    Trimmer(const Trimmer&) = delete;
    Trimmer& operator=(const Trimmer&) = delete;
    // Waits for a trim that runs; one only asked for is dropped (the scan
    // trims once more itself at the end).
    ~Trimmer();

    // Asks for a trim: asks that come while one runs make one more after it.
    void ask();

private:
    void loop();

    std::function<void()> trim_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace scanner::scan
