/*
 * Decides which entries of a folder walk are left out and names the rule responsible. leftOut
 * tries the rules in a fixed order and stops at the first that takes the entry. The constructor
 * sets up the rules that hold for the whole walk, while those of .viroduignore files sit on a
 * stack that enter pushes and leave pops. The walk therefore has to call these two around each
 * folder's entries, parent before child.
 */
#include "scanner/scan/Select.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace scanner::scan {

const char* leftOutName(LeftOutBy rule) {
    switch (rule) {
        case LeftOutBy::GitIgnore: return ".gitignore";
        case LeftOutBy::ViroduIgnore: return ".viroduignore";
        case LeftOutBy::Exclude: return "--exclude";
        case LeftOutBy::Tests: return "--exclude-tests";
        case LeftOutBy::NotIncluded: return "--include";
    }
    return "";
}

Selection::Selection(const SelectOptions& options, const std::filesystem::path& root)
    : root_(root), excludeTests_(options.excludeTests) {
    if (options.gitIgnore) {
        git_ = std::make_unique<GitIgnore>(root);
        // The reason is copied before reset destroys the object that gave it; a null git_ then
        // makes leftOut pass over git's rules.
        if (!git_->active()) {
            gitRefused_ = git_->refused();
            git_.reset();
        }
    }
    for (const std::string& p : options.exclude) exclude_.add(p);
    for (const std::string& p : options.include) include_.add(p);
    for (std::string_view p : kTestPatterns) tests_.add(p);
}

bool Selection::enter(const std::filesystem::path& folder, const std::string& shown, std::string& error) {
    const std::filesystem::path file = folder / kViroduIgnoreFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return true;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Inserting an empty file sets failbit on text, not on in, so an empty .viroduignore is no
    // error, while a failed open is.
    if (!in) {
        error = std::string(kViroduIgnoreFile) + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    Level level{shown, {}};
    level.patterns.addLines(text.str());
    if (!level.patterns.empty()) levels_.push_back(std::move(level));
    return true;
}

void Selection::leave(const std::string& shown) {
    // A folder without rules pushed no level, so the top may belong to a folder above it;
    // comparing the base keeps that one in place.
    if (!levels_.empty() && levels_.back().base == shown) levels_.pop_back();
}

bool Selection::viroduIgnored(const std::string& shown, bool folder) const {
    // git's precedence: a deeper file's rules over a shallower one's.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
        // Patterns see the path relative to their own file: with base "a/b", "a/b/c.py" is matched
        // as "c.py". The offset stays in range because the levels on the stack are folders above
        // the entry.
        const std::string_view below =
            it->base.empty() ? std::string_view(shown) : std::string_view(shown).substr(it->base.size() + 1);
        const IgnorePatterns::Verdict v = it->patterns.match(below, folder);
        // Any verdict but None ends the search, so a deeper rule can keep an entry that a
        // shallower one would take.
        if (v != IgnorePatterns::Verdict::None) return v == IgnorePatterns::Verdict::Matched;
    }
    return false;
}

bool Selection::included(const std::string& shown) const {
    if (include_.empty() || include_.match(shown, false) == IgnorePatterns::Verdict::Matched) return true;
    // Tries the folders above the file, nearest first: "src/a/b.py" gives "src/a", then "src". The
    // test for slash > 0 keeps slash - 1 from wrapping round.
    for (std::size_t slash = shown.rfind('/'); slash != std::string::npos && slash > 0; slash = shown.rfind('/', slash - 1))
        if (include_.match(std::string_view(shown).substr(0, slash), true) == IgnorePatterns::Verdict::Matched) return true;
    return false;
}

bool Selection::leftOut(const std::string& shown, bool folder, LeftOutBy& rule) const {
    const auto taken = [&](const IgnorePatterns& p) { return p.match(shown, folder) == IgnorePatterns::Verdict::Matched; };
    if (git_ && git_->ignored(root_ / shown)) {
        rule = LeftOutBy::GitIgnore;
    } else if (viroduIgnored(shown, folder)) {
        rule = LeftOutBy::ViroduIgnore;
    } else if (taken(exclude_)) {
        rule = LeftOutBy::Exclude;
    } else if (excludeTests_ && taken(tests_)) {
        rule = LeftOutBy::Tests;
    } else if (!folder && !included(shown)) {
        // Only files are tested here: a folder that no include matches may still hold a file that
        // one does.
        rule = LeftOutBy::NotIncluded;
    } else {
        return false;
    }
    return true;
}

}  // namespace scanner::scan
