// Where a Python module's or a Go package's name starts, found on disk: the
// same name from whichever folder the scan starts at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scanner/scan/NameRoots.h"

namespace fs = std::filesystem;

namespace {

class NameRootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() / ("virodu-names-test-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        root_ = fs::canonical(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& name, const std::string& text = "") {
        const fs::path path = root_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // What a scan of `scanned` (below the test's folder) names `file` by, its shown name being relative to `scanned`.
    std::string named(const std::string& scanned, const std::string& file) {
        scanner::scan::NameRoots names(root_ / scanned);
        return names.namedAs(root_ / file, (root_ / file).lexically_relative(root_ / scanned).generic_string());
    }

    fs::path root_;
};

TEST_F(NameRootsTest, NamesStartWhereTheLanguageSaysWhateverTheScannedFolder) {
    write("p/.git/HEAD");  // the top of a work tree: the search up ends here
    write("pyproject.toml");  // above the work tree: never reached
    write("p/pyproject.toml");
    write("p/src/shop/__init__.py");
    write("p/src/shop/orders/__init__.py");
    write("p/src/shop/orders/db.py");
    write("p/tools/seed.py");
    write("q/.git/HEAD");
    write("q/loose/run.py");
    write("p/go/go.mod", "// the shop\nmodule example.com/shop // its path\n\ngo 1.19\n");
    write("p/go/store/db.go");
    write("p/go/main.go");
    write("p/go/Main.java");

    const struct {
        const char* scanned;
        const char* file;
        const char* expected;  // "": the shown name
    } cases[] = {
        // A package's modules from the folder above its top __init__.py.
        {"p", "p/src/shop/orders/db.py", "shop/orders/db.py"},
        {"p/src", "p/src/shop/orders/db.py", ""},
        {"p/src/shop/orders", "p/src/shop/orders/db.py", "shop/orders/db.py"},
        // A file outside any package from the project's folder.
        {"p", "p/tools/seed.py", ""},
        {"p/tools", "p/tools/seed.py", "tools/seed.py"},
        // No project file up to the work tree's top: from the scanned folder.
        {"q/loose", "q/loose/run.py", ""},
        // A Go package by its module path and its folder below go.mod.
        {"p", "p/go/store/db.go", "example.com/shop/store/db.go"},
        {"p/go/store", "p/go/store/db.go", "example.com/shop/store/db.go"},
        {"p/go", "p/go/main.go", "example.com/shop/main.go"},
        {"p/go", "p/go/Main.java", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(named(c.scanned, c.file), c.expected) << c.scanned << ": " << c.file;
}

TEST(GoModulePath, TheModuleDirectiveAsGoReadsIt) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"module example.com/shop\n", "example.com/shop"},
        {"// c\n\nmodule   example.com/shop  // the shop\r\ngo 1.21\n", "example.com/shop"},
        {"module \"example.com/quoted\"\n", "example.com/quoted"},
        {"go 1.21\nrequire x v1\n", ""},
        {"modules x\nmodule\n", ""},  // neither is the directive
    };
    for (const auto& c : cases) EXPECT_EQ(scanner::scan::goModulePath(c.text), c.expected) << c.text;
}

}  // namespace
