// The program that a scan runs over: the models among the PATHs read, the
// rest walked and scanned, as one program model.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scanner/cli/Settings.h"
#include "scanner/model/ProgramModel.h"
#include "scanner/scan/Scan.h"

namespace scanner::cli {

// The first PATH that does not exist or that no reader takes, as one error
// line; "" when every PATH will be read. Touches no file inside a folder.
std::string checkPaths(const Settings& settings);

// What the scan leaves behind once the model is built (the front ends, with
// their link of the whole program, and the pages that the scan freed last):
// freed and handed back on a thread of its own while the plug-in runs, when
// the scan had more than one. Destruction waits for it.
class Spent {
public:
    Spent() = default;
    Spent(const Spent&) = delete;
    Spent& operator=(const Spent&) = delete;
    ~Spent();
    void release(std::vector<std::unique_ptr<frontend::FrontEnd>> frontEnds, unsigned threads);

private:
    std::thread freeing_;
};

// Reads the models among the PATHs and scans the rest into `model`, the
// front ends looking for wrappers of the calls that `config` (the config.xml
// the plug-in reads) gives SQL. Returns "" or the error line of a model that
// cannot be read. `scanned` tells whether any PATH was source. The front
// ends go to `spent` when the scan is done.
std::string buildProgram(const Settings& settings, const std::string& config, ProgramModel& model,
                         scan::ScanSummary& scan, bool& scanned, Spent& spent);

// Where the report's file names start: the first PATH's folder, or the
// folder of a model file, or the working folder for a source file.
std::filesystem::path reportRoot(const std::string& first);

}  // namespace scanner::cli
