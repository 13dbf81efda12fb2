// git's own ignore rules, through libgit2: every .gitignore of the work tree,
// .git/info/exclude and the user's core.excludesFile, as `git status` reads
// them. One object per scanned folder, used on the walk's thread only.
#pragma once
#include <filesystem>
#include <string>

struct git_repository;

namespace scanner::scan {

class GitIgnore {
public:
    // Finds the git work tree that holds `folder` (canonical); none, or a
    // bare repository, leaves the object inactive.
    explicit GitIgnore(const std::filesystem::path& folder);
    ~GitIgnore();
    GitIgnore(const GitIgnore&) = delete;
    GitIgnore& operator=(const GitIgnore&) = delete;

    bool active() const { return repository_ != nullptr; }
    // Why libgit2 would not open the work tree that holds the folder (for
    // example one owned by another user); "" when there is none or it opened.
    const std::string& refused() const { return refused_; }
    // Whether git ignores `path` (absolute, in the work tree's own spelling),
    // or a folder above it; false when inactive or when libgit2 cannot tell.
    bool ignored(const std::filesystem::path& path) const;

private:
    git_repository* repository_ = nullptr;
    bool started_ = false;  // libgit2, only where a work tree may be
    std::filesystem::path workTree_;
    std::string refused_;
};

}  // namespace scanner::scan
