/*
 * Carries out the checks one after another and stops at the first failure. What a step obtains is
 * kept in Prepared for the run, so a later failure leaves it to that struct's destructors. With
 * --config the module that gets loaded is a private copy with the wanted file beside it; otherwise
 * it is the one given.
 */
#include "scanner/cli/Preflight.h"

#include <cerrno>
#include <cstring>

#include "scanner/cli/ExitStatus.h"
#include "scanner/cli/Program.h"
#include "scanner/configcheck/CheckCommand.h"
#include "scanner/run/ModuleLoader.h"

namespace scanner::cli {
namespace {

// Returns the status so that a check can print and leave in one statement.
int failure(const std::string& line) {
    std::fprintf(stderr, "virodu: %s\n", line.c_str());
    return kExitBadInput;
}

// Names the module as the user gave it where the loader named its private copy.
std::string asGiven(std::string error, const std::string& copy, const std::string& given) {
    // The search goes on behind the inserted text, so a given path that contains the copy's path
    // is not replaced again within itself. The test for an empty `copy` matters because an empty
    // string is found everywhere.
    for (std::size_t at = error.find(copy); !copy.empty() && at != std::string::npos; at = error.find(copy, at))
        error.replace(at, copy.size(), given), at += given.size();
    return error;
}

}  // namespace

int preflight(const Settings& settings, Prepared& prepared) {
    if (const std::string error = checkPaths(settings); !error.empty()) return failure(error);

    prepared.plugin = settings.plugin;
    prepared.config = configcheck::configBeside(pluginFilePath(settings.plugin));
    if (!settings.config.empty()) {
        // Must come before loadPlugin, which has to load the copy for the plug-in to find this
        // config.xml.
        if (const std::string error = prepared.privateModule.make(pluginFilePath(settings.plugin), settings.config);
            !error.empty())
            return failure(error);
        prepared.plugin = prepared.privateModule.module();
        // Stays the user's own path although the plug-in reads the copy, so that findings name a
        // file the user knows.
        prepared.config = settings.config;
    }
    std::string error;
    prepared.registReport = loadPlugin(prepared.plugin, error);
    if (prepared.registReport == nullptr) return failure(asGiven(error, prepared.plugin, settings.plugin));
    // Checked before registReport, whose loading would hide a fault behind a box or a log line.
    if (const int status =
            configcheck::checkBeforeRun(prepared.config, settings.allowBadConfig, kExitBadInput, prepared.badConfig);
        status >= 0)
        return status;

    if (!settings.baseline.empty())
        if (const std::string error = readBaseline(settings.baseline, prepared.baseline); !error.empty())
            return failure(error);

    if (!settings.emitModel.empty()) {
        // The stream stays open in `prepared`, so the run writes to the very file whose opening
        // was tested here.
        prepared.model.open(settings.emitModel, std::ios::binary);
        if (!prepared.model)
            return failure(settings.emitModel + ": cannot write the model: " + std::strerror(errno));
    }
    if (!settings.html.empty()) {
        prepared.html.reset(std::fopen(settings.html.c_str(), "wb"));
        if (!prepared.html) return failure(settings.html + ": " + std::strerror(errno));
    }
    if (!settings.log.empty()) {
        prepared.log.reset(std::fopen(settings.log.c_str(), "w"));
        if (!prepared.log) return failure(settings.log + ": cannot write the log: " + std::strerror(errno));
    }
    return -1;
}

}  // namespace scanner::cli
