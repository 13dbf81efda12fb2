// Which files use which tables and how, counted from a run's occurrences:
// the HTML page's table list, matrix and picture are all views of it. Files
// and tables are in the order the picture draws them (few crossings, see
// BipartiteLayout.h). Points into the occurrences' texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/output/ReportView.h"

namespace scanner {

struct Uses {
    std::size_t read = 0, write = 0, ddl = 0, unknown = 0;

    void add(Access access);
    Uses& operator+=(const Uses& other);
    std::size_t total() const { return read + write + ddl + unknown; }
    // The CSS class of a mix of uses: "r", "w", "rw", "d" (DDL only) or "u" (unknown only).
    const char* mix() const;
};

struct UseGrid {
    std::vector<std::string_view> files;   // drawing order
    std::vector<std::string_view> tables;  // drawing order
    std::vector<Uses> fileTotals;          // by position in `files`
    std::vector<Uses> tableTotals;         // by position in `tables`
    std::vector<std::size_t> tableFiles;   // how many files use each table
    std::map<std::pair<std::uint32_t, std::uint32_t>, Uses> cells;  // (file, table) positions
    std::size_t crossings = 0;                                      // of the picture's edges
};

// Occurrences outside any file are left out. With `folderLevels` above 0
// the grid's "files" are folders instead: each file's folder cut to its
// first `folderLevels` levels ("src/main" for src/main/java/A.java), "" for
// the files at the top.
UseGrid useGrid(const std::vector<Occurrence>& occurrences, std::size_t folderLevels = 0);

// The folder that `file` counts under in a grid of `folderLevels` levels.
std::string_view folderOf(std::string_view file, std::size_t folderLevels);

}  // namespace scanner
