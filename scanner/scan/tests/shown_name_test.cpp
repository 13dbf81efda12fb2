// File names may hold any byte but '/' and NUL: the report shows each one on
// one line and as valid UTF-8, whichever output form it goes to.
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
