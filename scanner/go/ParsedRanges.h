// The parts of a Go file that the reader needs parsed.
//
// Generated tables give tree-sitter trees of tens of times their text
// (golang.org/x/text's collation and date tables hold one literal of
// 250,000 integers, and strings of binary data written as an escape a byte),
// yet the reader keeps nothing of an integer element (GoFileReader::
// literalValue) and reads a string's value from its source text alone, not
// from the escapes' nodes. Parsing the file with those insides left out
// (tree-sitter's included ranges, which keep every other node's bytes, lines
// and columns, and a string node's span over its whole text) gives the same
// unit from a tree that the tables no longer weigh.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace scanner::go {

// Literals whose inside is shorter are parsed: their trees are small, and
// every range left out is one more for the parser to step over.
constexpr std::size_t kLeastTableBytes = 256;
// Strings with fewer escapes are parsed: the rest of a string is one node.
constexpr std::size_t kLeastStringEscapes = 4;

// The ranges of `text` to parse: all of it but the insides of
// - each composite literal of at least `leastTable` bytes between its braces
//   that the reader would keep nothing of. Its type is an array, slice or
//   map written out (`[]uint16{`, `[4][2]pkg.T{`, `map[int]rune{`) where an
//   expression starts (after `=`, `:=`, `(`, `,`, `{`, `:` or `return`), so
//   that no block (`func f() []int {`) is taken for one, and its elements
//   are integer literals, keyed by integers or not, or nested braces of
//   them, with comments between; anything else (a sign, a float, a rune, a
//   name, an error) leaves the literal parsed;
// - each interpreted string with at least `leastEscapes` escapes, all of
//   them ones that Go allows and tree-sitter-go reads whole, so that the
//   whole parse would find no error in it either.
// Empty when nothing is left out.
std::vector<TSRange> parsedRanges(std::string_view text, std::size_t leastTable = kLeastTableBytes,
                                  std::size_t leastEscapes = kLeastStringEscapes);

}  // namespace scanner::go
