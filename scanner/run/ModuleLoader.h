// Loading the plug-in module the way the analysis host does: by full path,
// then looking up its registReport export; and the system's libraries that
// only some scans need, when they first do. This header and ModuleLoader.cpp
// are the host's only system-specific code.
#pragma once
#include <string>

#include "host/IReport.h"

namespace scanner {

// The path that loadPlugin opens for `path`: a bare file name means the file
// in the working folder, made absolute, never a search of the library path.
std::string pluginFilePath(const std::string& path);

// The registReport of the module at pluginFilePath(`path`), or null with
// `error` set to one line naming the path. The module stays loaded until the process ends,
// since report objects are never destroyed.
RegistReportFn loadPlugin(const std::string& path, std::string& error);

// The system's library of file name `name` (its soname, found on the
// library path as the linker finds it), loaded for the rest of the process;
// null with `error` set to the system's reason. Loading one that is loaded
// already gives it again.
void* loadLibrary(const std::string& name, std::string& error);

// The address of `symbol` in a library that loadLibrary gave; null when it has none.
void* librarySymbol(void* library, const char* symbol);

// The folder of the running executable, with a trailing separator; empty
// when the system does not tell.
std::string executableFolder();

}  // namespace scanner
