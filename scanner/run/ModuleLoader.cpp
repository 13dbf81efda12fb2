/*
 * Resolves a plug-in's path, opens modules with the system's loader and finds the executable's
 * folder, with a Windows and a POSIX branch wherever the system is called. loadPlugin passes its
 * argument through pluginFilePath before opening it, while loadLibrary hands the name over
 * unchanged so that the system's search applies. Failures come back as null with a message in the
 * caller's string.
 */
#include "scanner/run/ModuleLoader.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace scanner {

std::string pluginFilePath(const std::string& path) {
    // dlopen and LoadLibrary search their library paths for a name without a
    // folder, and would load another module of the same name.
    const std::filesystem::path given(path);
    // A relative path with a folder, such as "lib/x.so", also goes back unchanged, since the
    // loader does not search for it.
    if (given.empty() || given.has_parent_path()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    // If the working folder cannot be read, "./name" still has a folder part and so still prevents
    // the search.
    return ec ? (std::filesystem::path(".") / given).string() : absolute.string();
}

RegistReportFn loadPlugin(const std::string& given, std::string& error) {
    const std::string path = pluginFilePath(given);
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = path + ": cannot load the plug-in (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto entry = reinterpret_cast<RegistReportFn>(reinterpret_cast<void*>(GetProcAddress(module, "registReport")));
#else
    // RTLD_NOW makes an unresolved function fail here with a message, not at its first call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = std::string("cannot load the plug-in: ") + dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<RegistReportFn>(dlsym(module, "registReport"));
#endif
    if (entry == nullptr) error = path + ": the plug-in has no registReport";
    return entry;
}

void* loadLibrary(const std::string& name, std::string& error) {
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(name.c_str());
    if (library == nullptr) error = name + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
#else
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) error = dlerror();
    return library;
#endif
}

void* librarySymbol(void* library, const char* symbol) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
#else
    return dlsym(library, symbol);
#endif
}

std::string executableFolder() {
#if defined(_WIN32)
    char buffer[MAX_PATH] = {};
    const DWORD size = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A path that does not fit returns the buffer's size, so MAX_PATH itself means a cut path.
    if (size == 0 || size >= MAX_PATH) return {};
    const char separator = '\\';
#else
    char buffer[PATH_MAX] = {};
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (size <= 0) return {};
    const char separator = '/';
#endif
    std::string path(buffer, static_cast<std::size_t>(size));
    const std::size_t last = path.rfind(separator);
    // Keeps the separator: "/opt/app/scan" gives "/opt/app/".
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

}  // namespace scanner
