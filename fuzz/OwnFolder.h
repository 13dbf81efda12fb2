// The plug-in's sources, linked into a fuzz executable, look for config.xml
// beside "their module", which is then the executable itself. So that parallel
// fuzzers (-fork, -jobs) and the build folder never share that file, each
// process runs from a folder of its own: a fresh temporary folder holding a
// link to the executable, entered by re-executing through the link.
#pragma once
#include <string>

namespace fuzzkit {

// Call first in LLVMFuzzerInitialize. Re-executes the process through a link
// in a fresh folder unless it already runs from its own; returns the full
// path of config.xml in that folder, which is removed when the process exits.
std::string enterOwnFolder(char** argv);

// Replaces the file at `path` with `bytes`; aborts when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace fuzzkit
