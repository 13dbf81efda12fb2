#include "tests/support/Module.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace fake {
namespace {

// Keeps every report object reachable, as a host would that never destroys them.
// Never freed, so that the objects stay reachable after static destruction too.
std::vector<IReport*>& keptReports() {
    static auto* reports = new std::vector<IReport*>;
    return *reports;
}

fs::path freshFolder() {
    static int counter = 0;
    const fs::path base = fs::temp_directory_path() / "virodu-tests";
    fs::create_directories(base);
    for (;;) {
        fs::path candidate = base / (std::to_string(
#if defined(_WIN32)
                                         GetCurrentProcessId()
#else
                                         getpid()
#endif
                                             ) +
                                     "-" + std::to_string(++counter));
        if (fs::create_directory(candidate)) return candidate;
    }
}

// Runs `body` with standard error going to a file, and gives what was written.
template <typename Body>
std::string captureStderr(Body body) {
#if defined(_WIN32)
    // Here a box is a real MessageBoxA, not a line on standard error; its
    // arguments are checked from Wine's relay trace (tools/windows).
    body();
    return {};
#else
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    if (sink == nullptr) throw std::runtime_error("no temporary file");
    const int saved = dup(fileno(stderr));
    dup2(fileno(sink), fileno(stderr));
    body();
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    std::string text;
    std::rewind(sink);
    for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) text.push_back(static_cast<char>(c));
    std::fclose(sink);
    return text;
#endif
}

}  // namespace

std::string builtModulePath() { return VIRODU_MODULE_PATH; }

RegistReportFn openModule(const std::string& path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) throw std::runtime_error("cannot load " + path);
    auto fn = reinterpret_cast<RegistReportFn>(reinterpret_cast<void*>(GetProcAddress(module, "registReport")));
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    auto fn = reinterpret_cast<RegistReportFn>(dlsym(module, "registReport"));
#endif
    if (fn == nullptr) throw std::runtime_error("no registReport in " + path);
    return fn;
}

IReport* keep(IReport* report) {
    keptReports().push_back(report);
    return report;
}

PluginFolder::PluginFolder(const std::optional<std::string>& config) {
    const fs::path folder = freshFolder();
    folder_ = folder.string();
    const fs::path module = folder / fs::path(builtModulePath()).filename();
    fs::copy_file(builtModulePath(), module);
    modulePath_ = module.string();
    if (config) {
        std::ofstream out(folder / "config.xml", std::ios::binary);
        out.write(config->data(), static_cast<std::streamsize>(config->size()));
    }
}

// The module stays loaded, since its objects live on; where the system keeps a
// loaded module's file (Windows), the folder stays too.
PluginFolder::~PluginFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string PluginFolder::configPath() const { return (fs::path(folder_) / "config.xml").string(); }

Registration PluginFolder::regist(IHost& host) {
    if (registReport_ == nullptr) registReport_ = openModule(modulePath_);
    Registration result;
    result.boxes = captureStderr([&] { result.report = registReport_(&host); });
    keep(result.report);
    return result;
}

}  // namespace fake
