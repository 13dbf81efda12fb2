// What the operating system and its C runtime give the plug-in: the module's
// own path, a file existence test, a bounded append and the warning box, and
// to the scanner pages of memory straight from the system.
// This header and its two implementations (platform_win32.cpp,
// platform_posix.cpp) are the only code that knows which system it runs on;
// nothing here keeps state but the module handle, set once at process attach.
#pragma once
#include <cstddef>

#if defined(_WIN32)
#define VORK_EXPORT __declspec(dllexport)
#define VORK_STDCALL __stdcall
#else
#define VORK_EXPORT __attribute__((visibility("default")))
#endif

namespace vork::platform {

#if defined(_WIN32)
constexpr std::size_t kPathBufferSize = 260;  // MAX_PATH, terminator included
constexpr char kFolderSeparator = '\\';
constexpr unsigned long kProcessAttach = 1;   // DLL_PROCESS_ATTACH
#else
constexpr std::size_t kPathBufferSize = 4096;  // PATH_MAX
constexpr char kFolderSeparator = '/';
#endif

// Keeps the module's instance handle for modulePath. Called by the entry point
// on process attach; a no-op where the system needs no handle.
void keepModuleHandle(void* instance);

// Writes the module file's full path, NUL-terminated, into the zero-filled
// buffer of `size` bytes. Returns the path's length: 0 when the path could not
// be found, `size` or more when it did not fit (the buffer is then no path).
std::size_t modulePath(char* buffer, std::size_t size);

// True when a file or folder exists at `path` (existence only, no access test).
bool fileExists(const char* path);

// Appends `tail` to the NUL-terminated string in `buffer` of `size` bytes.
// Returns false and leaves the buffer unchanged when the result would not fit;
// never writes past the buffer and never ends the process.
bool appendBounded(char* buffer, std::size_t size, const char* tail);

// Shows a modal warning box without owner (on Windows MessageBoxA with
// MB_ICONWARNING); returns when the user has closed it. Elsewhere the box is
// one line on standard error: caption bytes, ": ", text bytes, "\n".
void warningBox(const char* text, const char* caption);

// `bytes` of fresh zeroed read-write memory of the system's own, page-aligned,
// outside any allocator's heap; null when the system has none to give.
void* mapPages(std::size_t bytes);
// Hands back to the system, at once, what one mapPages(bytes) returned.
void unmapPages(void* pages, std::size_t bytes);

}  // namespace vork::platform
