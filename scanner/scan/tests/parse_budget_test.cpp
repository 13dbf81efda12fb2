// A file whose parse runs past its time budget costs one warning and that
// file, never the run, in every language; with the budget off it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/frontend/ParseBudget.h"
#include "scanner/scan/Languages.h"
#include "scanner/scan/Scan.h"

namespace {

namespace fs = std::filesystem;
using namespace scanner;

// Just past 2 MiB: 3 ms at 1 ms a MiB, rounded up, for a parse of tens of milliseconds.
constexpr std::size_t kBigBytes = 2u << 20;

// `line` repeated past kBigBytes.
std::string big(const std::string& head, const std::string& line) {
    // Stops at the first length of at least 2 MiB, so the text is less than one `line` over. That
    // keeps each big file within the same KiB, which the expected warning counts on.
    std::string text = head;
    while (text.size() < kBigBytes) text += line;
    return text;
}

using Budget = frontend::ScopedParseBudget;

struct Scanned {
    ProgramModel model;
    scan::ScanSummary summary;
};

// Scans the named files in the order given, without a walk: each name serves both as the path
// below `root` and as the name shown. Two jobs, so the budget set by the caller has to hold for
// the scan's work wherever it runs.
Scanned scanFolder(const fs::path& root, const std::vector<std::string>& names) {
    Scanned s;
    std::vector<scan::SourcePath> files;
    for (const std::string& n : names) files.push_back({root / n, n});
    scan::ScanOptions options;
    options.jobs = 2;
    options.printWarnings = false;
    scan::scanFiles(files, frontend::makeFrontEnds(), options, s.model, s.summary);
    return s;
}

TEST(ParseBudget, TheTimeAllowedGrowsWithTheFileAboveItsFloor) {
    const struct {
        frontend::ParseBudget budget;
        std::size_t bytes;
        std::uint64_t millis;
    } cases[] = {
        {{4000, 5000}, 0, 5000},
        {{4000, 5000}, 1u << 20, 5000},  // 4000 ms of share: the floor wins
        {{4000, 5000}, 2u << 20, 8000},
        {{4000, 5000}, 10u << 20, 40000},
        {{1, 0}, 1, 1},  // rounded up: 0 would be no limit at all to tree-sitter
        {{0, 5000}, 10u << 20, 0},  // off
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so each case is measured under its own budget.
        const Budget set(c.budget);
        EXPECT_EQ(frontend::parseMillisFor(c.bytes), c.millis) << c.bytes << " bytes at " << c.budget.millisPerMiB;
    }
}

TEST(ParseBudget, AFileThatRunsOutIsOneWarningAndTheRestOfTheScanStands) {
    const fs::path root = fs::temp_directory_path() / ("virodu-parse-budget-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Three big files, one for each language, and a small one in Python, so that a front end which
    // has just run out of time is seen to read its next file.
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"Big.java", big("class Big {\n", "  void f() { s.executeQuery(\"SELECT 1 FROM t\"); }\n") + "}\n"},
        {"big.go", big("package p\n", "func f() { db.Query(\"SELECT 1 FROM t\") }\n")},
        {"big.py", big("", "def f():\n    cur.execute('SELECT 1 FROM t')\n")},
        {"small.py", "cur.execute('SELECT * FROM kept')\n"},
    };
    std::vector<std::string> names;
    for (const auto& f : files) {
        std::ofstream(root / f.name, std::ios::binary) << f.text;
        names.push_back(f.name);
    }

    {
        // 1 ms a MiB with no floor: slightly more than 2 MiB rounds up to 3 ms, and its size in
        // KiB rounds up to 2049, the two numbers in the warning.
        const Budget tight({1, 0});
        const Scanned s = scanFolder(root, names);
        EXPECT_EQ(s.summary.outOfTimeFiles, 3u);
        std::vector<std::string> told;
        for (const auto& w : s.summary.warnings) told.push_back(scan::formatWarning(w));
        const std::string why = ": warning: parsing took longer than its budget (3 ms for 2049 KiB; see --parse-budget); the file is skipped";
        EXPECT_EQ(told, (std::vector<std::string>{"virodu: Big.java" + why, "virodu: big.go" + why,
                                                  "virodu: big.py" + why}));
        // The big files give no statements at all, not even those parsed before time ran out.
        ASSERT_EQ(s.model.statements.size(), 1u);
        EXPECT_EQ(s.model.text(s.model.statements[0].file), "small.py");
    }
    {
        const Budget off({0, 0});
        const Scanned s = scanFolder(root, names);
        EXPECT_EQ(s.summary.outOfTimeFiles, 0u);
        EXPECT_TRUE(s.summary.warnings.empty());
        // With no limit each big file adds its many statements to the one of small.py.
        EXPECT_GT(s.model.statements.size(), 3u);
    }
    fs::remove_all(root);
}

}  // namespace
