// The project file, .virodu.toml: the settings of `virodu scan` kept beside
// the sources, one TOML key per option under the option's long name
// (`exclude = ["gen/**"]`, `exclude-tests = true`, `format = "json"`).
#pragma once
#include <string>
#include <vector>

#include "scanner/cli/Settings.h"

namespace scanner::cli {

constexpr const char* kProjectFileName = ".virodu.toml";

// The project file that a scan of `paths` reads: `given` (--project) when
// not empty, else .virodu.toml in the first PATH's folder (the PATH itself,
// or a file's folder) when it exists, else "".
std::string projectFileFor(const std::string& given, const std::vector<std::string>& paths);

// Reads the settings of the TOML file at `path` into `settings` by the
// settings table's names: a flag takes a boolean, a value a string (or an
// integer for a number), a list an array of strings or one string. A
// relative path is made relative to the file's folder. Returns "" or one
// error line "FILE:LINE:COLUMN: ..." (an unknown key, a wrong type, bad TOML).
std::string readProjectFile(const std::string& path, GivenSettings& settings);

// The settings in force, in the project file's syntax so that they can be
// kept as one: each given setting as `name = value  # where from`, each other
// one as a comment with what holds by default, then the PATHs. `project`:
// the project file read, or "".
std::string settingsInForce(const GivenSettings& settings, const std::string& project,
                            const std::vector<std::string>& paths);

}  // namespace scanner::cli
