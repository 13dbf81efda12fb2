#include "scanner/scan/GitIgnore.h"

#include <git2.h>

namespace scanner::scan {

GitIgnore::GitIgnore(const std::filesystem::path& folder) {
    git_libgit2_init();
    if (git_repository_open_ext(&repository_, folder.c_str(), 0, nullptr) != 0) {
        repository_ = nullptr;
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
    git_libgit2_shutdown();
}

bool GitIgnore::ignored(const std::filesystem::path& path) const {
    if (repository_ == nullptr) return false;
    const std::string relative = path.lexically_relative(workTree_).generic_string();
    if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0) return false;
    int ignored = 0;
    return git_ignore_path_is_ignored(&ignored, repository_, relative.c_str()) == 0 && ignored != 0;
}

}  // namespace scanner::scan
