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

TEST(HostileWalk, FoldersNestedPastPathMaxAreOneWarning) {
    const fs::path root = fs::temp_directory_path() / ("virodu-deep-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "top.sql") << "SELECT 1;\n";
    // One level at a time, relative to the last: the whole path is too long for mkdir.
    constexpr int kLevels = 2100;  // "d/" each: past PATH_MAX (4096) well before the bottom
    int here = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(here, 0);
    for (int i = 0; i < kLevels; ++i) {
        ASSERT_EQ(mkdirat(here, "d", 0755), 0);
        const int below = openat(here, "d", O_RDONLY | O_DIRECTORY);
        close(here);
        ASSERT_GE(below, 0);
        here = below;
    }
    close(here);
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
