/*
 * Sizes each wave from the densest model measured so far, which ran records and nextBytes reads,
 * and waveEnd turns that size into a range of files.
 */
#include "scanner/scan/TranslateWaves.h"

#include <algorithm>

namespace scanner::scan {

std::size_t WavePlan::nextBytes() const {
    if (densest_ <= 0) return bounds_.most;
    const double bytes = static_cast<double>(bounds_.modelBytes) / densest_;
    // Compared as a double before the cast, since a tiny density can give a value beyond size_t.
    if (bytes >= static_cast<double>(bounds_.most)) return bounds_.most;
    return std::max(bounds_.least, static_cast<std::size_t>(bytes));
}

void WavePlan::ran(std::size_t sourceBytes, std::size_t modelBytes) {
    if (sourceBytes == 0) return;
    const double density = static_cast<double>(modelBytes) / static_cast<double>(sourceBytes);
    // The first guess counts only until a wave has measured.
    densest_ = told_ ? std::max(densest_, density) : density;
    told_ = true;
}

std::size_t waveEnd(const std::vector<std::size_t>& sizes, std::size_t begin, std::size_t bytes) {
    // The file that crosses the mark is still taken: sizes 5, 5, 5 with bytes 8 end after two
    // files.
    std::size_t end = begin, reached = 0;
    while (end < sizes.size() && (end == begin || reached < bytes)) reached += sizes[end++];
    return end;
}

}  // namespace scanner::scan
