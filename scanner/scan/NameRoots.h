// Where a file's language names it from, found on disk, so that the names
// do not depend on the folder the scan starts at:
//  - Python: a module is named from the folder above the top of its chain
//    of __init__.py folders (src/shop/db.py of a src layout is shop.db); a
//    file outside any package from the nearest folder up that holds
//    pyproject.toml, setup.py or setup.cfg, else from the scanned folder.
//  - Go: a package is its go.mod's module path joined with its folder below
//    go.mod's, else its folder in the scanned tree.
// The search up for a project file or go.mod ends at the top of a git work
// tree (a folder holding .git). One object per scan, on one thread; it keeps
// what it found per folder.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace scanner::scan {

class NameRoots {
public:
    // `scannedRoot` absolute: where names start when nothing on disk says otherwise.
    explicit NameRoots(std::filesystem::path scannedRoot);

    // The path by which `file` (absolute) is named in its language: for
    // Python the path below the folder its module names start at
    // ("shop/db.py"), for Go its go.mod's module path, its folder below and
    // its name ("example.com/shop/store/db.go"); "" when that is `shown`, or
    // for a file of another language.
    std::string namedAs(const std::filesystem::path& file, const std::string& shown);

private:
    const std::filesystem::path& pythonRoot(const std::filesystem::path& folder);
    // The folder of the go.mod that governs `folder` and its module path, if any.
    const std::optional<std::pair<std::filesystem::path, std::string>>& goModule(const std::filesystem::path& folder);

    std::filesystem::path scannedRoot_;
    std::unordered_map<std::string, std::filesystem::path> pythonRoots_;
    std::unordered_map<std::string, std::optional<std::pair<std::filesystem::path, std::string>>> goModules_;
};

// The module path that the text of a go.mod declares ("module example.com/shop"), or "".
std::string goModulePath(const std::string& goMod);

}  // namespace scanner::scan
