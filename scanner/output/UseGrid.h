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

// A file's folder for a picture of folders, by file: a prefix of the file's
// name, without the '/'.
using FolderOf = std::map<std::string_view, std::string_view>;

// Each file's folder cut to its first `levels` levels, where only a folder
// that branches (holds more than one of the files or of the folders that
// hold them) starts a level, so that a chain like src/main/java/com/acme
// does not spend them: of src/main/java/com/acme/{orders,billing}/*.java
// and src/test/..., the folders are src/main/java/com/acme/orders,
// .../billing and src/test/...; "" for the files at the top.
FolderOf foldersOf(const std::vector<std::string_view>& files, std::size_t levels);

// Occurrences outside any file are left out. With `folders`, the grid's
// "files" are the folders that it gives each file instead.
UseGrid useGrid(const std::vector<Occurrence>& occurrences, const FolderOf* folders = nullptr);

}  // namespace scanner
