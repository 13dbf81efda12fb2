// The HTML page's picture: files in a column on the left, tables on the
// right, one curve per file and table that meet, coloured by how the file uses
// the table. Rows are spaced for their labels, so the picture grows in height
// with the longer column and no two labels overlap; long labels are cut
// (the whole name is the element's tooltip). Hovering a file brings out its
// curves (CSS only). All text escaped. A grid of folders (useGrid with
// folder levels) draws each folder's label as a link to the page's element
// `folderAnchor(row)`, where its files are listed.
#pragma once
#include <string>

#include "scanner/output/UseGrid.h"

namespace scanner {

// One <svg> element; "" for a grid without files.
std::string svgPicture(const UseGrid& grid, bool folders = false);

// "folder-3": the id of the page's element that lists the files of the folder at `row`.
std::string folderAnchor(std::size_t row);

// A folder as a label: "src/main/", or "./" for the files at the top.
std::string folderLabel(std::string_view folder);

}  // namespace scanner
