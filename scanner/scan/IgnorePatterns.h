// Patterns in git's ignore syntax, read from a .viroduignore file or given as
// --exclude and --include: "*.gen.java", "gen/**", "/build.py", "!keep.py",
// "fixtures/". libgit2 keeps its own matcher behind a repository's ignore
// files, so folders outside a git work tree need this one: each '/'-separated
// part of a pattern is matched with fnmatch(3), "**" stands for any number
// of folders, a pattern without an inner '/' matches a name at any depth, and
// one ending in '/' matches folders only. No state beyond the patterns.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace scanner::scan {

class IgnorePatterns {
public:
    IgnorePatterns() = default;

    // One pattern; blank lines and '#' comments are no pattern.
    void add(std::string_view pattern);
    // Every line of an ignore file's text.
    void addLines(std::string_view text);
    bool empty() const { return patterns_.empty(); }

    enum class Verdict { None, Matched, Negated };
    // The last pattern that matches `path` (relative to the patterns' base,
    // '/'-separated, no leading "./") decides: Matched, or Negated for a
    // "!pattern"; None when no pattern matches.
    Verdict match(std::string_view path, bool folder) const;

private:
    struct Pattern {
        std::vector<std::string> parts;  // "**" for any folders
        bool negated = false;
        bool folderOnly = false;
    };
    std::vector<Pattern> patterns_;
};

}  // namespace scanner::scan
