// Loads the built plug-in the way a host does: a fresh folder per case holding
// a copy of the module and that case's config.xml (or none), opened by its
// full path, registReport called with the test's host.
#pragma once
#include <optional>
#include <string>

#include "host/IReport.h"

namespace fake {

struct Registration {
    IReport* report = nullptr;
    std::string boxes;  // the warning boxes shown while the object was built (standard error)
};

class PluginFolder {
public:
    // A new folder with a copy of the module; config.xml holds `config` when given.
    explicit PluginFolder(const std::optional<std::string>& config);
    ~PluginFolder();
    PluginFolder(const PluginFolder&) = delete;
    PluginFolder& operator=(const PluginFolder&) = delete;

    const std::string& folder() const { return folder_; }
    std::string configPath() const;
    // Calls the module's registReport. Report objects are never destroyed, so
    // the module stays loaded and each object stays reachable until the process ends.
    Registration regist(IHost& host);

private:
    std::string folder_;
    std::string modulePath_;
    RegistReportFn registReport_ = nullptr;
};

// The path of the module as built.
std::string builtModulePath();

// Opens the module at `path` as a host does and gives its registReport;
// throws when it does not load or has no such export. Never unloaded.
RegistReportFn openModule(const std::string& path);

// Keeps a report object reachable until the process ends, as a host that
// never destroys it would, so that leak checkers count only real losses.
IReport* keep(IReport* report);

}  // namespace fake
