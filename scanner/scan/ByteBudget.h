// A bound on the bytes of source that the scan's workers hold parsed at once.
// A parse tree takes tens of times the bytes of its file, and the files of
// one package (generated tables, vendored copies) often come large and side
// by side in the sorted order: fifteen of them parsed at once outweighed the
// whole program's units. Safe to share among threads.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace scanner::scan {

class ByteBudget {
public:
    explicit ByteBudget(std::size_t limit) : limit_(limit) {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    // Blocks until `bytes` fit beside what others hold. A claim larger than
    // the whole budget waits until nothing is held and then runs alone, so
    // that every claim is granted in the end.
    void take(std::size_t bytes);
    // take without the wait: true when `bytes` were taken now.
    bool tryTake(std::size_t bytes);
    // Hands back what one take took; wakes the claims that now fit.
    void give(std::size_t bytes);

    // Holds `bytes` of the budget for its own lifetime.
    class Claim {
    public:
        Claim(ByteBudget& budget, std::size_t bytes) : budget_(budget), bytes_(bytes) { budget_.take(bytes_); }
        ~Claim() { budget_.give(bytes_); }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        ByteBudget& budget_;
        std::size_t bytes_;
    };

private:
    bool fits(std::size_t bytes) const { return held_ == 0 || (bytes <= limit_ && held_ <= limit_ - bytes); }

    std::mutex lock_;
    std::condition_variable freed_;
    const std::size_t limit_;
    std::size_t held_ = 0;
};

// The budget for parsing files of these sizes on several threads: `least`,
// or room for the `sideBySide` largest at once when that is more. A file
// larger than the budget runs alone and the rest wait for it, so that a tree
// with a few generated tables of megabytes (Go's x/text) read its large files
// one after another while the other threads stood idle; with room for the
// largest beside the next, the trees at once stay within `sideBySide` times
// the one thread's largest.
std::size_t budgetFor(const std::vector<std::size_t>& sizes, std::size_t least, std::size_t sideBySide);

// Runs run(i) for every i < count on `threads` threads (the caller's own when
// it is 1), each i once. prepare(i) comes first, on the same thread, and
// gives the bytes that run(i) will hold; run(i) starts only once they fit in
// `budget`, and hands them back when it returns or throws. A task whose bytes
// do not fit yet is put aside and its thread goes on to the next index, so
// that large tasks wait for each other, not the small ones; tasks put aside
// are taken up first as bytes come back, and waited for when no new index is
// left.
void forEachWithinBudget(std::size_t count, unsigned threads, ByteBudget& budget,
                         const std::function<std::size_t(std::size_t)>& prepare,
                         const std::function<void(std::size_t)>& run);

}  // namespace scanner::scan
