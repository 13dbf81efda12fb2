/*
 * Builds a folder with a random name under the system's temporary folder, copies the two files in
 * and removes it all on destruction. The folder is recorded as soon as it exists but the module
 * only after both copies, so a failed make is still cleaned up while module() stays empty. Call
 * make once per object, since it creates a folder only while none is recorded.
 */
#include "scanner/cli/PrivateModule.h"

#include <fstream>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace scanner::cli {
namespace {

constexpr const char* kConfigFileName = "config.xml";
constexpr const char* kFolderPrefix = "virodu-module-";
// Names taken by another run are tried again; this many times before giving up.
constexpr int kFolderAttempts = 16;

// Opening the file shows whether this user may read it; the type test comes first because some
// systems let a folder be opened too.
bool readableFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary).good();
}

}  // namespace

// Uses the error_code form because an exception leaving a destructor would end the program.
PrivateModule::~PrivateModule() {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::string PrivateModule::make(const std::string& module, const std::string& config) {
    if (!readableFile(config)) return config + ": not a readable file (--config)";
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return "no temporary folder for the plug-in and its --config: " + ec.message();
    std::random_device entropy;
    // A name already taken gives false without an error and the next number is tried; a real error
    // ends the search at once.
    for (int i = 0; i < kFolderAttempts && folder_.empty(); ++i) {
        const fs::path candidate = temp / (kFolderPrefix + std::to_string(entropy()));
        // create_directory is false for a folder that is there already: never share one.
        if (fs::create_directory(candidate, ec)) folder_ = candidate;
        if (ec) return candidate.string() + ": " + ec.message();
    }
    if (folder_.empty()) return temp.string() + ": no new folder for the plug-in and its --config";
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
    const fs::path copy = folder_ / fs::path(module).filename();
    if (!fs::copy_file(module, copy, ec)) return module + ": cannot copy the plug-in for --config: " + ec.message();
    // Whatever the user's file is called, the copy is named config.xml, the name that the plug-in
    // looks for.
    if (!fs::copy_file(config, folder_ / kConfigFileName, ec))
        return config + ": cannot copy it beside the plug-in: " + ec.message();
    module_ = copy.string();
    return "";
}

}  // namespace scanner::cli
