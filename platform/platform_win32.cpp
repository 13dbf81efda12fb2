// The real Win32 and C runtime calls. Plain Win32 and standard C++ only, so
// that MinGW-w64 and MSVC build it alike.
#include "platform/Platform.h"

#include <windows.h>
#include <io.h>

#include <cstring>

namespace vork::platform {
namespace {
HMODULE moduleHandle = nullptr;  // the only process-wide datum
constexpr int kExistenceOnly = 0;
}  // namespace

void keepModuleHandle(void* instance) { moduleHandle = static_cast<HMODULE>(instance); }

std::size_t modulePath(char* buffer, std::size_t size) {
    const DWORD length = GetModuleFileNameA(moduleHandle, buffer, static_cast<DWORD>(size));
    // A path cut to the buffer's size comes back as `size` (and, on older
    // systems, without a terminator): report it as not fitting.
    if (length >= size) {
        buffer[size - 1] = '\0';
        return size;
    }
    return length;
}

bool fileExists(const char* path) { return _access(path, kExistenceOnly) == 0; }

bool appendBounded(char* buffer, std::size_t size, const char* tail) {
    // strcat_s ends the process on overflow, which a host must never suffer:
    // test the fit first so that it can only succeed.
    const std::size_t used = strnlen(buffer, size);
    if (used >= size || std::strlen(tail) >= size - used) return false;
    return strcat_s(buffer, size, tail) == 0;
}

void warningBox(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, MB_ICONWARNING);
}

void* mapPages(std::size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

// MEM_RELEASE takes the whole reservation and wants 0 for its size.
void unmapPages(void* pages, std::size_t) { VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace vork::platform
