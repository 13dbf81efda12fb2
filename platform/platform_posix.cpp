// POSIX stand-ins for the Win32 calls: dladdr finds the module, access tests
// existence, the warning box is a line on standard error and pages are mmap's.
#include "platform/Platform.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vork::platform {

void keepModuleHandle(void*) {}

std::size_t modulePath(char* buffer, std::size_t size) {
    Dl_info info{};
    // Any address inside this module names the module's own file.
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return 0;
    }
    buffer[0] = '\0';
    if (info.dli_fname[0] != '/') {
        // A module opened by a relative path reports it as given: anchor it.
        // A working folder too long for the buffer makes the path too long;
        // one that is gone or unreadable leaves no path at all.
        if (getcwd(buffer, size) == nullptr) {
            buffer[0] = '\0';
            return errno == ERANGE ? size : 0;
        }
        if (!appendBounded(buffer, size, "/")) return size;
    }
    if (!appendBounded(buffer, size, info.dli_fname)) return size;
    return std::strlen(buffer);
}

bool fileExists(const char* path) { return access(path, F_OK) == 0; }

bool appendBounded(char* buffer, std::size_t size, const char* tail) {
    const std::size_t used = strnlen(buffer, size);
    const std::size_t extra = std::strlen(tail);
    if (used >= size || extra >= size - used) return false;
    std::memcpy(buffer + used, tail, extra + 1);
    return true;
}

void warningBox(const char* text, const char* caption) {
    std::fputs(caption, stderr);
    std::fputs(": ", stderr);
    std::fputs(text, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

void* mapPages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void unmapPages(void* pages, std::size_t bytes) { munmap(pages, bytes); }

}  // namespace vork::platform
