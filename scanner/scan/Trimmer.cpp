/*
 * Runs a callback at once on the caller's thread, or on its own thread, which sleeps until ask or
 * the destructor sets a flag.
 */
#include "scanner/scan/Trimmer.h"

#include <utility>

namespace scanner::scan {

Trimmer::Trimmer(bool ownThread, std::function<void()> trim) : trim_(std::move(trim)) {
    if (ownThread) thread_ = std::thread([this] { loop(); });
}

Trimmer::~Trimmer() {
    {
        // Setting the flag under the lock keeps loop from missing the wake-up between its test and
        // its sleep.
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void Trimmer::ask() {
    if (!thread_.joinable()) {
        trim_();
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        wanted_ = true;
    }
    wake_.notify_one();
}

void Trimmer::loop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return wanted_ || stop_; });
        if (stop_) return;
        wanted_ = false;
        // Unlocked during the trim, so that ask need not wait for it to finish.
        hold.unlock();
        trim_();
        hold.lock();
    }
}

}  // namespace scanner::scan
