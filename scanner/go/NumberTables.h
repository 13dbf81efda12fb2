// Large composite literals of numbers alone, left out of the parse.
//
// Generated tables (golang.org/x/text's collation and date tables hold one
// literal of 250,000 numbers) give tree-sitter trees of forty times their
// text, and the reader keeps nothing of such an element: a number holds no
// call and no text (GoFileReader::literalValue). Parsing the file with the
// literal's inside left out (tree-sitter's included ranges, which keep every
// other node's bytes, lines and columns) gives the same unit from a tree
// that the table no longer weighs.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace scanner::go {

// Literals whose inside is shorter are parsed: their trees are small, and
// every range left out is one more for the parser to step over.
constexpr std::size_t kLeastTableBytes = 256;

// The ranges of `text` to parse: all of it but the inside (between the
// braces) of each composite literal of at least `least` bytes that the
// reader would keep nothing of. Such a literal's type is an array, slice or
// map written out (`[]uint16{`, `[4][2]pkg.T{`, `map[int]rune{`) where an
// expression starts
// (after `=`, `:=`, `(`, `,`, `{`, `:` or `return`), so that no block
// (`func f() []int {`) is taken for one, and its elements are integer
// literals, keyed by integers or not, or nested braces of them, with
// comments between; anything else (a sign, a float, a rune, a name, an
// error) leaves the literal parsed. Empty when nothing is left out.
std::vector<TSRange> rangesWithoutNumberTables(std::string_view text, std::size_t least = kLeastTableBytes);

}  // namespace scanner::go
