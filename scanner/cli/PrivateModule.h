// The plug-in reads the config.xml in its own folder. To run it with another
// file, the module and that file are copied into a folder of this run's own,
// where the copy of the module then finds it.
#pragma once
#include <filesystem>
#include <string>

namespace scanner::cli {

class PrivateModule {
public:
    PrivateModule() = default;
    PrivateModule(const PrivateModule&) = delete;
    PrivateModule& operator=(const PrivateModule&) = delete;
    // Removes the folder and what it holds.
    ~PrivateModule();

    // Makes a new folder, readable by this user only, in the system's
    // temporary folder, holding a copy of `module` and `config` as its
    // config.xml. Returns "" or one error line naming the file at fault.
    std::string make(const std::string& module, const std::string& config);

    // The copy of the module; empty before make succeeds.
    const std::string& module() const { return module_; }

private:
    std::filesystem::path folder_;
    std::string module_;
};

}  // namespace scanner::cli
