// The process's resident memory, for the tests that check that pages really
// go back to the system (Linux's /proc; -1 where it cannot be read).
#pragma once
#include <unistd.h>

#include <cstdio>

namespace scanner::frontend::testing {

inline long residentBytes() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace scanner::frontend::testing
