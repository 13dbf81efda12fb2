// Finding the source files of a tree: each folder's entries in byte order of
// their names, so that a tree gives the same files in the same order on every
// machine. Build output, dependencies and version-control folders are not
// the program: `.git`, `build`, `target`, `out`, `node_modules` and every
// folder whose name starts with '.' are skipped (the root itself never is).
// A symbolic link is followed only when it leads to a file or folder inside
// the tree that the walk has not seen yet, so a link out of the tree or back
// to a folder above it (a loop) gives one warning and nothing more, and no
// file is scanned twice. Within that, the rules of Select.h leave out what
// the user asked to leave out, each counted.
#pragma once
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "scanner/scan/Scan.h"
#include "scanner/scan/Select.h"

namespace scanner::scan {

// True for a file extension (with the dot, lower case) that some front end reads.
using ExtensionFilter = std::function<bool(std::string_view extension)>;

// The lower-case extension of `path`, with its dot; "" when it has none.
std::string lowerExtension(const std::filesystem::path& path);

// Appends the wanted files under the folder `root` to `files`, shown relative
// to `root`; what cannot be listed or followed goes to `warnings`. Never throws
// for what the file system holds.
void walkTree(const std::filesystem::path& root, const ExtensionFilter& wanted, std::vector<SourcePath>& files,
              std::vector<ScanWarning>& warnings);
// The same, leaving out what `select` asks to; the wanted files that its
// rules left out are added to `leftOut`.
void walkTree(const std::filesystem::path& root, const ExtensionFilter& wanted, const SelectOptions& select,
              std::vector<SourcePath>& files, std::vector<ScanWarning>& warnings, LeftOutCounts& leftOut);

}  // namespace scanner::scan
