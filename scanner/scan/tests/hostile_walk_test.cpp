// What a tree may hold that no one writes by hand: names with any byte but
// '/' and NUL, which the report shows on one line and as valid UTF-8; folders
// nested past PATH_MAX, which are told of, not passed over in silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/scan/SourceRead.h"
#include "scanner/scan/Walk.h"

namespace {

namespace fs = std::filesystem;
using scanner::scan::shownName;

TEST(ShownName, ControlBytesAndBrokenUtf8AreEscapedTheRestStays) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain/a.sql", "plain/a.sql"},
        {"new\nline.sql", "new\\nline.sql"},
        {"cr\rtab\t.sql", "cr\\rtab\\t.sql"},
        {"ctl\x01\x1b[31m\x7f.sql", "ctl\\x01\\x1b[31m\\x7f.sql"},
        {"back\\slash.sql", "back\\slash.sql"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.sql", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.sql"},
        {"bad\xff.sql", "bad\\xff.sql"},
        {"lone\xc3.sql", "lone\\xc3.sql"},           // a lead byte without its continuation
        {"cut\xe2\x82", "cut\\xe2\\x82"},            // a sequence cut by the end of the name
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownName(c.name), c.shown) << c.shown;
        EXPECT_FALSE(scanner::scan::firstInvalidUtf8(shownName(c.name))) << c.shown;
    }
}

TEST(ShownName, TheWalkShowsNamesEscapedInFilesAndWarnings) {
    const fs::path root = fs::temp_directory_path() / ("virodu-shown-name-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "dir\nx");
    std::ofstream(root / "dir\nx" / "a\xff.sql") << "SELECT 1;\n";
    fs::create_symlink(root / "nowhere", root / "link\x1b.sql");
    std::vector<scanner::scan::SourcePath> files;
    std::vector<scanner::scan::ScanWarning> warnings;
    scanner::scan::walkTree(root, [](std::string_view e) { return e == ".sql"; }, files, warnings);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].shown, "dir\\nx/a\\xff.sql");
    EXPECT_TRUE(fs::exists(files[0].path));  // what is read is the real name
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].file, "link\\x1b.sql");
    fs::remove_all(root);
}

// Folders "d" nested `levels` deep under `root`, one level at a time relative
// to the last, as the whole path may be too long for mkdir; the deepest open.
int nest(const fs::path& root, int levels) {
    int here = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && here >= 0; ++i) {
        const int below = mkdirat(here, "d", 0755) == 0 ? openat(here, "d", O_RDONLY | O_DIRECTORY) : -1;
        close(here);
        here = below;
    }
    return here;
}

// In a folder whose entries could be looked at, an entry whose whole path
// passes PATH_MAX is still looked at, and told of, not taken by its listed type.
TEST(HostileWalk, AnEntryPastPathMaxBesideOneWithinIsOneWarning) {
    const fs::path root = fs::temp_directory_path() / ("virodu-long-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    constexpr std::size_t kNearPathMax = 3990;  // "a.sql" fits below 4096, a name of 200 does not
    const int bottom = nest(root, static_cast<int>((kNearPathMax - root.native().size()) / 2));
    ASSERT_GE(bottom, 0);
    const std::string longName(200, 'z');
    const int file = openat(bottom, "a.sql", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(mkdirat(bottom, longName.c_str(), 0755), 0);
    close(bottom);
    std::vector<scanner::scan::SourcePath> files;
    std::vector<scanner::scan::ScanWarning> warnings;
    scanner::scan::walkTree(root, [](std::string_view e) { return e == ".sql"; }, files, warnings);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].shown.substr(files[0].shown.size() - 7), "d/a.sql");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].file.substr(warnings[0].file.size() - longName.size()), longName);
    EXPECT_NE(warnings[0].message.find("cannot look at it: File name too long"), std::string::npos) << warnings[0].message;
    EXPECT_EQ(std::system(("rm -rf '" + root.string() + "'").c_str()), 0);
}

TEST(HostileWalk, FoldersNestedPastPathMaxAreOneWarning) {
    const fs::path root = fs::temp_directory_path() / ("virodu-deep-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "top.sql") << "SELECT 1;\n";
    constexpr int kLevels = 2100;  // "d/" each: past PATH_MAX (4096) well before the bottom
    const int bottom = nest(root, kLevels);
    ASSERT_GE(bottom, 0);
    close(bottom);
    std::vector<scanner::scan::SourcePath> files;
    std::vector<scanner::scan::ScanWarning> warnings;
    scanner::scan::walkTree(root, [](std::string_view e) { return e == ".sql"; }, files, warnings);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].shown, "top.sql");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].file.substr(0, 4), "d/d/");
    EXPECT_NE(warnings[0].message.find("File name too long"), std::string::npos) << warnings[0].message;
    // rm walks by file descriptors, so it removes what full paths cannot reach.
    EXPECT_EQ(std::system(("rm -rf '" + root.string() + "'").c_str()), 0);
}

}  // namespace
