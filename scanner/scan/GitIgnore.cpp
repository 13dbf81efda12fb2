#include "scanner/scan/GitIgnore.h"

#include <git2.h>

#include "scanner/run/ModuleLoader.h"

namespace scanner::scan {
namespace {

// libgit2, loaded by name where a work tree may be: linked, it and the TLS,
// Kerberos and SSH libraries under it took every scan 3 MB of pages more, a
// work tree or not (Django's peak: 47 MB in place of 44). Its soname comes
// from the build.
constexpr const char* kLibgit2 = VIRODU_LIBGIT2_SONAME;

struct Git {
    decltype(&git_libgit2_init) init = nullptr;
    decltype(&git_libgit2_shutdown) shutdown = nullptr;
    decltype(&git_libgit2_opts) opts = nullptr;
    decltype(&git_repository_open_ext) open = nullptr;
    decltype(&git_repository_workdir) workdir = nullptr;
    decltype(&git_repository_free) free = nullptr;
    decltype(&git_ignore_path_is_ignored) ignored = nullptr;
    std::string error;  // why it could not be loaded; "" when every function was found
};

template <typename Function>
void find(void* library, const char* name, Function& into, std::string& error) {
    into = reinterpret_cast<Function>(scanner::librarySymbol(library, name));
    if (into == nullptr && error.empty()) error = std::string(kLibgit2) + " has no " + name;
}

// Loaded once for the process, on the first work tree; never unloaded.
const Git& git() {
    static const Git loaded = [] {
        Git g;
        void* library = scanner::loadLibrary(kLibgit2, g.error);
        if (library == nullptr) return g;
        find(library, "git_libgit2_init", g.init, g.error);
        find(library, "git_libgit2_shutdown", g.shutdown, g.error);
        find(library, "git_libgit2_opts", g.opts, g.error);
        find(library, "git_repository_open_ext", g.open, g.error);
        find(library, "git_repository_workdir", g.workdir, g.error);
        find(library, "git_repository_free", g.free, g.error);
        find(library, "git_ignore_path_is_ignored", g.ignored, g.error);
        return g;
    }();
    return loaded;
}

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
    const Git& g = git();
    if (!g.error.empty()) {
        refused_ = "libgit2 could not be loaded: " + g.error;
        return;
    }
    started_ = true;
    g.init();
    if (g.open(&repository_, folder.c_str(), 0, nullptr) != 0) {
        repository_ = nullptr;
        // libgit2 says "not found" also for a work tree that git's
        // safe.directory check refuses; looking again without the check
        // tells the two apart, and the refused one stays unread, as git does.
        int validating = 1;
        g.opts(GIT_OPT_GET_OWNER_VALIDATION, &validating);
        g.opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
        git_repository* unchecked = nullptr;
        if (g.open(&unchecked, folder.c_str(), 0, nullptr) == 0)
            refused_ = "the git work tree belongs to another user (git's safe.directory)";
        g.free(unchecked);
        g.opts(GIT_OPT_SET_OWNER_VALIDATION, validating);
        return;
    }
    const char* workTree = g.workdir(repository_);
    if (workTree == nullptr) {
        g.free(repository_);
        repository_ = nullptr;
        return;
    }
    std::error_code ec;
    workTree_ = std::filesystem::canonical(workTree, ec);
    if (ec) {
        g.free(repository_);
        repository_ = nullptr;
    }
}

GitIgnore::~GitIgnore() {
    if (!started_) return;
    git().free(repository_);
    git().shutdown();
}

bool GitIgnore::ignored(const std::filesystem::path& path) const {
    if (repository_ == nullptr) return false;
    const std::string relative = path.lexically_relative(workTree_).generic_string();
    if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0) return false;
    int ignored = 0;
    return git().ignored(&ignored, repository_, relative.c_str()) == 0 && ignored != 0;
}

}  // namespace scanner::scan
