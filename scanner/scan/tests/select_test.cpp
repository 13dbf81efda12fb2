// What to scan: git's ignore syntax as this scanner matches it, and the walk's
// rules (.gitignore through libgit2 in a work tree made by the test, nested
// .viroduignore files, --exclude, --include, --exclude-tests), each file left
// out counted once under the first rule that takes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/scan/IgnorePatterns.h"
#include "scanner/scan/Select.h"
#include "scanner/scan/Walk.h"

namespace fs = std::filesystem;
using scanner::scan::IgnorePatterns;
using scanner::scan::LeftOutBy;
using Verdict = IgnorePatterns::Verdict;

namespace {

TEST(IgnorePatterns, MatchAsGitDoes) {
    struct Case {
        std::vector<const char*> patterns;
        const char* path;
        bool folder;
        Verdict expected;
    };
    const Case cases[] = {
        {{"*.gen.java"}, "a/b/X.gen.java", false, Verdict::Matched},  // no '/': any depth
        {{"*.gen.java"}, "a/b/X.java", false, Verdict::None},
        {{"/setup.py"}, "setup.py", false, Verdict::Matched},  // a leading '/' anchors
        {{"/setup.py"}, "pkg/setup.py", false, Verdict::None},
        {{"gen/*.py"}, "gen/a.py", false, Verdict::Matched},  // an inner '/' anchors too
        {{"gen/*.py"}, "x/gen/a.py", false, Verdict::None},
        {{"gen/*.py"}, "gen/sub/a.py", false, Verdict::None},  // '*' stays within a name
        {{"gen/**"}, "gen/sub/a.py", false, Verdict::Matched},
        {{"gen/**"}, "gen", false, Verdict::None},
        {{"**/fixtures/*.sql"}, "fixtures/a.sql", false, Verdict::Matched},
        {{"**/fixtures/*.sql"}, "x/y/fixtures/a.sql", false, Verdict::Matched},
        {{"a/**/b.go"}, "a/b.go", false, Verdict::Matched},
        {{"a/**/b.go"}, "a/x/y/b.go", false, Verdict::Matched},
        {{"fixtures/"}, "x/fixtures", true, Verdict::Matched},  // a trailing '/' is folders only
        {{"fixtures/"}, "x/fixtures", false, Verdict::None},
        {{"Test[A-Z]*.java"}, "TestPool.java", false, Verdict::Matched},
        {{"Test[A-Z]*.java"}, "Testing.java", false, Verdict::None},
        {{"*.py", "!keep.py"}, "keep.py", false, Verdict::Negated},  // the last match decides
        {{"!keep.py", "*.py"}, "keep.py", false, Verdict::Matched},
        {{"# comment", "", "  "}, "# comment", false, Verdict::None},
        {{"\\#odd.py"}, "#odd.py", false, Verdict::Matched},
        {{"a.py   "}, "a.py", false, Verdict::Matched},  // trailing blanks are not the name's
    };
    for (const Case& c : cases) {
        IgnorePatterns p;
        std::string all;
        for (const char* line : c.patterns) {
            p.add(line);
            all += std::string(line) + "|";
        }
        EXPECT_EQ(p.match(c.path, c.folder), c.expected) << all << " on " << c.path;
    }
}

TEST(IgnorePatterns, AnIgnoreFileIsOnePatternALine) {
    IgnorePatterns p;
    p.addLines("# generated\r\n*.gen.py\r\n\r\n!/keep.gen.py\n");
    EXPECT_EQ(p.match("a/x.gen.py", false), Verdict::Matched);
    EXPECT_EQ(p.match("keep.gen.py", false), Verdict::Negated);
    EXPECT_EQ(p.match("a/keep.gen.py", false), Verdict::Matched);
}

class Select : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() / ("virodu-select-test-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& name, const std::string& text = "") {
        const fs::path path = root_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    bool gitInit() {
        const std::string command = "git init -q '" + root_.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    struct Walked {
        std::vector<std::string> files;
        scanner::scan::LeftOutCounts leftOut{};
        std::vector<std::string> warnings;
    };
    Walked walk(const fs::path& folder, const scanner::scan::SelectOptions& options) {
        Walked r;
        std::vector<scanner::scan::SourcePath> files;
        std::vector<scanner::scan::ScanWarning> warnings;
        const auto wanted = [](std::string_view e) { return e == ".java" || e == ".py" || e == ".go" || e == ".sql"; };
        scanner::scan::walkTree(folder, wanted, options, files, warnings, r.leftOut);
        for (const auto& f : files) r.files.push_back(f.shown);
        for (const auto& w : warnings) r.warnings.push_back(w.file + ": " + w.message);
        return r;
    }
    static std::size_t count(const Walked& w, LeftOutBy rule) { return w.leftOut[static_cast<std::size_t>(rule)]; }

    fs::path root_;
};

// One tree of every rule: what each setting leaves in, and how many files each rule took.
TEST_F(Select, EachRuleLeavesOutItsFilesAndCountsThem) {
    if (!gitInit()) GTEST_SKIP() << "no git here to make a work tree";
    write(".gitignore", "generated/\n*.pyc.py\n");
    write("generated/a.java");
    write("generated/b/c.java");
    write("generated/notes.txt");  // no front end reads it: not counted
    write("x.pyc.py");
    write("app/.gitignore", "local.py\n");
    write("app/local.py");
    write("app/db.py");
    write("app/test_db.py");
    write("app/.viroduignore", "vendor/\n!vendor/keep.py\n*.sql\n");
    write("app/vendor/lib.py");
    write("app/schema.sql");
    write("schema.sql");  // the .viroduignore below does not reach up here
    write("src/main/java/Dao.java");
    write("src/test/java/DaoTest.java");
    write("pkg/store.go");
    write("pkg/store_test.go");
    write("pkg/testdata/fixture.sql");

    struct Case {
        const char* name;
        scanner::scan::SelectOptions options;
        std::vector<std::string> files;
        std::vector<std::pair<LeftOutBy, std::size_t>> leftOut;
    };
    scanner::scan::SelectOptions noIgnore;
    noIgnore.gitIgnore = false;
    scanner::scan::SelectOptions tests;
    tests.excludeTests = true;
    scanner::scan::SelectOptions excludeAndInclude;
    excludeAndInclude.exclude = {"pkg/*_test.go", "*.sql"};
    excludeAndInclude.include = {"pkg/", "app/*.py", "schema.sql"};
    const Case cases[] = {
        {"defaults",
         {},
         {"app/db.py", "app/test_db.py", "pkg/store.go", "pkg/store_test.go", "pkg/testdata/fixture.sql", "schema.sql",
          "src/main/java/Dao.java", "src/test/java/DaoTest.java"},
         {{LeftOutBy::GitIgnore, 4}, {LeftOutBy::ViroduIgnore, 2}}},
        {"--no-ignore keeps .viroduignore",
         noIgnore,
         {"app/db.py", "app/local.py", "app/test_db.py", "generated/a.java", "generated/b/c.java", "pkg/store.go",
          "pkg/store_test.go", "pkg/testdata/fixture.sql", "schema.sql", "src/main/java/Dao.java",
          "src/test/java/DaoTest.java", "x.pyc.py"},
         {{LeftOutBy::ViroduIgnore, 2}}},
        {"--exclude-tests",
         tests,
         {"app/db.py", "pkg/store.go", "schema.sql", "src/main/java/Dao.java"},
         {{LeftOutBy::GitIgnore, 4}, {LeftOutBy::ViroduIgnore, 2}, {LeftOutBy::Tests, 4}}},
        {"an exclude wins over an include",
         excludeAndInclude,
         {"app/db.py", "app/test_db.py", "pkg/store.go"},
         {{LeftOutBy::GitIgnore, 4},
          {LeftOutBy::ViroduIgnore, 2},
          {LeftOutBy::Exclude, 3},
          {LeftOutBy::NotIncluded, 2}}},
    };
    for (const Case& c : cases) {
        const Walked w = walk(root_, c.options);
        EXPECT_EQ(w.files, c.files) << c.name;
        scanner::scan::LeftOutCounts expected{};
        for (const auto& [rule, n] : c.leftOut) expected[static_cast<std::size_t>(rule)] = n;
        EXPECT_EQ(w.leftOut, expected) << c.name;
        EXPECT_TRUE(w.warnings.empty()) << c.name;
    }
}

// Patterns are relative to the scanned folder, and git's rules hold from
// wherever in the work tree the scan starts.
TEST_F(Select, RulesHoldFromASubfolderOfTheWorkTree) {
    if (!gitInit()) GTEST_SKIP() << "no git here to make a work tree";
    write(".gitignore", "/shop/gen/\n");
    write("shop/gen/a.py");
    write("shop/db.py");
    write("shop/util/x.py");
    scanner::scan::SelectOptions options;
    options.exclude = {"/util/"};
    const Walked w = walk(root_ / "shop", options);
    EXPECT_EQ(w.files, std::vector<std::string>{"db.py"});
    EXPECT_EQ(count(w, LeftOutBy::GitIgnore), 1u);
    EXPECT_EQ(count(w, LeftOutBy::Exclude), 1u);
}

// A work tree that git refuses (another user's) keeps its ignore rules
// unread, as git does, and the walk says so once instead of silently
// scanning what .gitignore would leave out.
TEST_F(Select, AWorkTreeThatGitRefusesIsAWarning) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the work tree to another user";
    if (!gitInit()) GTEST_SKIP() << "no git here to make a work tree";
    write(".gitignore", "gen/\n");
    write("gen/a.py");
    const std::string give = "chown -R nobody '" + root_.string() + "'";
    ASSERT_EQ(std::system(give.c_str()), 0);
    const Walked w = walk(root_, {});
    EXPECT_EQ(count(w, LeftOutBy::GitIgnore), 0u);
    ASSERT_EQ(w.warnings.size(), 1u);
    EXPECT_NE(w.warnings[0].find("git's ignore rules not applied"), std::string::npos) << w.warnings[0];
}

// Outside a work tree a .gitignore is a plain file: git's rules need git's tree.
TEST_F(Select, GitIgnoreOutsideAWorkTreeIsNoRule) {
    write(".gitignore", "*.py\n");
    write("a.py");
    const Walked w = walk(root_, {});
    // The temporary folder itself may lie in a work tree on a developer's machine.
    if (count(w, LeftOutBy::GitIgnore) != 0) GTEST_SKIP() << "the temporary folder is inside a git work tree";
    EXPECT_EQ(w.files, std::vector<std::string>{"a.py"});
}

}  // namespace
