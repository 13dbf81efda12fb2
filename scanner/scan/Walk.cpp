#include "scanner/scan/Walk.h"

#include "scanner/scan/NameRoots.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_set>
#include <string>

#include "scanner/scan/SourceRead.h"

namespace scanner::scan {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSkippedFolders[] = {".git", "build", "target", "out", "node_modules"};

bool skippedFolder(const std::string& name) {
    if (!name.empty() && name[0] == '.') return true;
    return std::find(std::begin(kSkippedFolders), std::end(kSkippedFolders), name) != std::end(kSkippedFolders);
}

// The longest path that the system looks up; a longer one is looked at to be told of.
constexpr std::size_t kLongestPath = PATH_MAX;

// The type of an entry that is no link as its folder's listing gave it, or
// none when the listing did not say and looking failed.
fs::file_status listedStatus(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_directory(ec)) return fs::file_status(fs::file_type::directory);
    if (ec) return fs::file_status();
    if (entry.is_regular_file(ec)) return fs::file_status(fs::file_type::regular);
    return fs::file_status(ec ? fs::file_type::none : fs::file_type::unknown);
}

// `inner` is `outer` or lies below it; both canonical.
bool within(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

class Walker {
public:
    Walker(const fs::path& root, const ExtensionFilter& wanted, const SelectOptions& select,
           std::vector<SourcePath>& files, std::vector<ScanWarning>& warnings, LeftOutCounts& leftOut)
        : wanted_(wanted), files_(files), warnings_(warnings), leftOut_(leftOut) {
        std::error_code ec;
        root_ = fs::canonical(root, ec);
        if (ec) {
            warn(root.generic_string(), "cannot open the folder: " + ec.message());
            return;
        }
        Selection selection(select, root_);
        selection_ = &selection;
        if (!selection.gitRefused().empty())
            warn(root.generic_string(), "git's ignore rules not applied: " + selection.gitRefused());
        NameRoots names(root_);
        names_ = &names;
        seen_.insert(root_.native());
        walk(root, root_, "");
        selection_ = nullptr;
        names_ = nullptr;
    }

private:
    // `real` is the canonical path of `folder`; `shown` its name in the report ("" for the root).
    void walk(const fs::path& folder, const fs::path& real, const std::string& shown) {
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
        if (ec) {
            warn(shown.empty() ? folder.generic_string() : shown, "cannot list the folder: " + ec.message());
            return;
        }
        std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        // Once one entry that is no link could be looked at, the folder can be
        // searched, and the others take the type that the listing gave: a
        // system call fewer each (3,178 over the JDK's java.base and java.sql,
        // 0.01 to 0.02 s of a walk that every scan waits for).
        bool searchable = false;
        std::string error;
        if (!selection_->enter(folder, shown, error)) warn(shown.empty() ? folder.generic_string() : shown, error);
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            const std::string child = shown.empty() ? name : shown + "/" + name;
            const bool link = entry.is_symlink(ec);
            fs::path target = real / name;
            if (link) {
                target = fs::canonical(entry.path(), ec);
                if (ec) {
                    warn(child, "a symbolic link that leads nowhere; not followed");
                    continue;
                }
                if (!within(target, root_)) {
                    warn(child, "a symbolic link out of the scanned folder; not followed");
                    continue;
                }
            }
            fs::file_status status;
            if (searchable && !link && target.native().size() < kLongestPath) status = listedStatus(entry);
            if (status.type() == fs::file_type::none) {
                status = fs::status(target, ec);
                if (ec) {
                    // Past PATH_MAX, say: what cannot be looked at is told, not silently passed over.
                    warn(child, "cannot look at it: " + ec.message() + "; skipped");
                    continue;
                }
                searchable = searchable || !link;
            }
            LeftOutBy rule{};
            if (fs::is_directory(status)) {
                if (skippedFolder(name)) continue;
                if (selection_->leftOut(child, true, rule)) {
                    leftOut_[static_cast<std::size_t>(rule)] += wantedFilesIn(target);
                    continue;
                }
                if (link && within(real, target)) {
                    warn(child, "a symbolic link to a folder that contains it (a loop); not followed");
                    continue;
                }
                if (!seen_.insert(target.native()).second) continue;  // already walked through another path
                walk(entry.path(), target, child);
            } else if (fs::is_regular_file(status)) {
                if (!wanted_(lowerExtension(entry.path()))) continue;
                if (selection_->leftOut(child, false, rule)) {
                    ++leftOut_[static_cast<std::size_t>(rule)];
                    continue;
                }
                if (!seen_.insert(target.native()).second) continue;
                files_.push_back(SourcePath{entry.path(), shownName(child), names_->namedAs(target, child)});
            }
        }
        selection_->leave(shown);
    }

    // The files under a left-out folder that the walk would have taken,
    // roughly: links are not followed and nothing is deduplicated.
    std::size_t wantedFilesIn(const fs::path& folder) const {
        std::size_t count = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_directory(ec)) {
                if (skippedFolder(name)) it.disable_recursion_pending();
            } else if (it->is_regular_file(ec) && wanted_(lowerExtension(it->path()))) {
                ++count;
            }
        }
        return count;
    }

    void warn(const std::string& file, std::string message) {
        warnings_.push_back(ScanWarning{shownName(file), 0, std::move(message)});
    }

    const ExtensionFilter& wanted_;
    std::vector<SourcePath>& files_;
    std::vector<ScanWarning>& warnings_;
    LeftOutCounts& leftOut_;
    Selection* selection_ = nullptr;  // the walk's own, while it runs
    NameRoots* names_ = nullptr;      // likewise
    fs::path root_;
    std::unordered_set<std::string> seen_;  // canonical folders and files already taken
};

}  // namespace

std::string lowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

void walkTree(const fs::path& root, const ExtensionFilter& wanted, std::vector<SourcePath>& files,
              std::vector<ScanWarning>& warnings) {
    SelectOptions everything;
    everything.gitIgnore = false;
    LeftOutCounts none{};
    Walker(root, wanted, everything, files, warnings, none);
}

void walkTree(const fs::path& root, const ExtensionFilter& wanted, const SelectOptions& select,
              std::vector<SourcePath>& files, std::vector<ScanWarning>& warnings, LeftOutCounts& leftOut) {
    Walker(root, wanted, select, files, warnings, leftOut);
}

}  // namespace scanner::scan
