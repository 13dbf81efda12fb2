// What to scan of a folder: the rules that leave files out, in the order
// they are tried, so that each left-out file is counted once, under the first
// rule that takes it. A folder that a rule takes is not walked further, and
// the files in it that some front end would read count for that rule. An
// exclude always wins over an include: --include only narrows what the other
// rules leave in. One Selection per scanned folder, on the walk's thread.
#pragma once
#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/scan/GitIgnore.h"
#include "scanner/scan/IgnorePatterns.h"

namespace scanner::scan {

struct SelectOptions {
    bool gitIgnore = true;             // honour git's ignore rules inside a git work tree
    std::vector<std::string> exclude;  // gitignore-style, relative to each scanned folder
    std::vector<std::string> include;  // when any: only the files that one takes
    bool excludeTests = false;         // each language's test conventions (kTestPatterns)
};

// Folders and names that the languages' test tools and build tools treat as
// tests: Maven's and Gradle's src/test (a test/ folder), JUnit's and Tomcat's
// class names, pytest's files, Go's _test files and testdata.
inline constexpr std::string_view kTestPatterns[] = {
    "test/", "tests/", "testdata/", "*Test.java", "*Tests.java", "Test[A-Z]*.java",
    "test_*.py", "*_test.py", "conftest.py", "*_test.go",
};

// The name of the file that holds ignore rules for its folder and below.
inline constexpr std::string_view kViroduIgnoreFile = ".viroduignore";

enum class LeftOutBy { GitIgnore, ViroduIgnore, Exclude, Tests, NotIncluded };
inline constexpr std::size_t kLeftOutRules = 5;
// ".gitignore", ".viroduignore", "--exclude", "--exclude-tests", "--include".
const char* leftOutName(LeftOutBy rule);

// Files left out, by rule.
using LeftOutCounts = std::array<std::size_t, kLeftOutRules>;

class Selection {
public:
    // `root` is the scanned folder, canonical.
    Selection(const SelectOptions& options, const std::filesystem::path& root);

    // Reads `folder`'s .viroduignore, if any (`shown` relative to the root,
    // "" for the root); its rules hold until leave(shown). Returns false,
    // with `error` set, when the file exists but cannot be read.
    bool enter(const std::filesystem::path& folder, const std::string& shown, std::string& error);
    void leave(const std::string& shown);

    // Sets `rule` to the rule that leaves out the entry `shown` (relative to
    // the root, not "") and returns true, or returns false when none does.
    // Folders are tried by every rule but --include, which takes a file by
    // its path or by a folder above it.
    bool leftOut(const std::string& shown, bool folder, LeftOutBy& rule) const;

    // Why git's ignore rules are not applied although the folder is in a git
    // work tree (libgit2 refused it); "" otherwise.
    const std::string& gitRefused() const { return gitRefused_; }

private:
    struct Level {
        std::string base;  // the folder of a .viroduignore, relative to the root
        IgnorePatterns patterns;
    };
    bool viroduIgnored(const std::string& shown, bool folder) const;
    bool included(const std::string& shown) const;

    std::filesystem::path root_;
    std::unique_ptr<GitIgnore> git_;
    std::string gitRefused_;
    IgnorePatterns exclude_;
    IgnorePatterns include_;
    IgnorePatterns tests_;
    bool excludeTests_;
    std::vector<Level> levels_;  // outermost first
};

}  // namespace scanner::scan
