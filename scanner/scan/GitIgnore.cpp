#include "scanner/scan/GitIgnore.h"

#include <git2.h>

namespace scanner::scan {
namespace {

// Whether `folder` or a folder above it holds a `.git` (a folder, or the file
// of a linked work tree), where libgit2 would look for the work tree.
bool gitAbove(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::path p = folder;; p = p.parent_path()) {
        if (std::filesystem::exists(p / ".git", ec)) return true;
        if (p == p.parent_path()) return false;
    }
}

}  // namespace

GitIgnore::GitIgnore(const std::filesystem::path& folder) {
    // Outside any work tree libgit2 would find nothing, and starting it costs
    // every scan 2.8 MB (the TLS library's pages) and a read of the system's
    // certificates.
    if (!gitAbove(folder)) return;
    started_ = true;
    git_libgit2_init();
    if (git_repository_open_ext(&repository_, folder.c_str(), 0, nullptr) != 0) {
        repository_ = nullptr;
        // libgit2 says "not found" also for a work tree that git's
        // safe.directory check refuses; looking again without the check
        // tells the two apart, and the refused one stays unread, as git does.
        int validating = 1;
        git_libgit2_opts(GIT_OPT_GET_OWNER_VALIDATION, &validating);
        git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
        git_repository* unchecked = nullptr;
        if (git_repository_open_ext(&unchecked, folder.c_str(), 0, nullptr) == 0)
            refused_ = "the git work tree belongs to another user (git's safe.directory)";
        git_repository_free(unchecked);
        git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, validating);
        return;
    }
    const char* workTree = git_repository_workdir(repository_);
    if (workTree == nullptr) {
        git_repository_free(repository_);
        repository_ = nullptr;
        return;
    }
    std::error_code ec;
    workTree_ = std::filesystem::canonical(workTree, ec);
    if (ec) {
        git_repository_free(repository_);
        repository_ = nullptr;
    }
}

GitIgnore::~GitIgnore() {
    git_repository_free(repository_);
    if (started_) git_libgit2_shutdown();
}

bool GitIgnore::ignored(const std::filesystem::path& path) const {
    if (repository_ == nullptr) return false;
    const std::string relative = path.lexically_relative(workTree_).generic_string();
    if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0) return false;
    int ignored = 0;
    return git_ignore_path_is_ignored(&ignored, repository_, relative.c_str()) == 0 && ignored != 0;
}

}  // namespace scanner::scan
