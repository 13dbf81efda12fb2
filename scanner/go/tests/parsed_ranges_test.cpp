// Which literals the Go reader's parse leaves out: each case is source and
// the insides left out, as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/go/ParsedRanges.h"

namespace {

// Returns the text between neighbouring ranges: n ranges give n - 1 gaps, in source order. An
// empty list and a single range both give no gaps, so a case that wants {} accepts either.
std::vector<std::string> leftOut(const std::string& code) {
    const std::vector<TSRange> ranges = scanner::go::parsedRanges(code, 1, 1);
    std::vector<std::string> gaps;
    // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap on an empty list
    // and the loop would read past its end.
    for (std::size_t i = 0; i + 1 < ranges.size(); ++i)
        gaps.push_back(code.substr(ranges[i].end_byte, ranges[i + 1].start_byte - ranges[i].end_byte));
    // The gaps tell the whole story only if the first range starts at byte 0 and the last one is
    // open-ended. Text cut from the head or the tail would otherwise go unseen by the cases.
    if (!ranges.empty()) {
        EXPECT_EQ(ranges.front().start_byte, 0u) << code;
        EXPECT_EQ(ranges.back().end_byte, UINT32_MAX) << code;
    }
    return gaps;
}

// A wanted text is the inside alone, without the outer braces, so the parser still sees an empty
// literal such as []int{}. Spaces, newlines and comments next to the braces belong to the inside
// and must match byte for byte.
TEST(GoParsedRanges, LiteralsLeftOut) {
    struct Case {
        const char* name;
        std::string code;
        std::vector<std::string> want;
    } cases[] = {
        {"hex, decimal and octal, keyed or not, comments between, a trailing comma",
         "var t = []uint16{ // 3 elements\n\t0x0f, 12, /* x */ 017,\n\t0x10: 3,\n}\n",
         {" // 3 elements\n\t0x0f, 12, /* x */ 017,\n\t0x10: 3,\n"}},
        {"nested braces, a qualified element type, after :=", "x := [2][3]pkg.T{{1, 2, 3}, {4, 5}}",
         {"{1, 2, 3}, {4, 5}"}},
        {"a map of integers, as a keyed field's value", "var m = &T{\n\tdb: map[int]rune{\n\t\t0x8140: 0x4E02,\n\t},\n}",
         {"\n\t\t0x8140: 0x4E02,\n\t"}},
        {"after return, ( and ,; an empty one has nothing to leave out",
         "return []int{1}\nf([]byte{2}, [...]int{3})\ny := []int{}",
         {"1", "2", "3"}},
        {"a table inside a literal that is kept", "var h = []header{{\"af\", []uint16{7, 8}}}", {"7, 8"}},
        {"braces in strings, runes and comments are no literals",
         "s := \"[]int{\" + `]int{` // = []int{1}\nr := '{'\nvar t = []int{5}",
         {"5"}},
        {"elements the reader keeps, or that are no integers, keep the literal",
         "a := []int{-1}\nb := []float64{1.5}\nc := []int{1e3}\nd := []rune{'a'}\ne := []int{n}\n"
         "f := []int{08}\ng := []int{0x}\nh := []int{{1}: 2}\ni := []int{2i}\nj := []int{1_0}\nk := []int{1 2}",
         {}},
        {"no table type written where an expression starts: blocks, a named type",
         "func f() []int { 1 }\nif x == []int{1} {}\nvar v T = T{1}\nm := map[int]T{1: T{2}}\n"
         "for _, x := range []int{1} {}",
         {}},
        {"a literal that never closes, an unterminated comment", "var t = []int{1, 2\nvar u = []int{3 /* 4}", {}},
        {"strings of escapes Go allows, beside a table",
         "s := \"\\x02\\101\\u00e9\\U0001F600\\n\\\\\\\"ok\" + \"plain\"\nt := []int{1}",
         {"\\x02\\101\\u00e9\\U0001F600\\n\\\\\\\"ok", "1"}},
        {"strings with escapes that Go or tree-sitter would not read, raw strings and runes",
         "a := \"\\q\"\nq := \"\\'\"\nb := \"\\x4\"\nc := \"\\8\"\nd := \"\\u12\"\nf := `\\x01`\ng := '\\x01'\ne := \"\\x01",
         {}},
        {"nothing after a literal that does not close on its line", "t := []int{1}\ns := \"a\nu := []int{2}",
         {"1"}},
        {"braces nested deeper than a table's",
         "var t = []T{{{{{{{{{{1}}}}}}}}}}",
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(leftOut(c.code), c.want) << c.name << "\n" << c.code;
}

// The insides are "1, 2,\n3" (7 bytes) and "4" (1 byte). With 64 both stay in the parse; with 1
// both are left out.
TEST(GoParsedRanges, SmallLiteralsAndPointsOfTheRanges) {
    const std::string code = "package p\nvar t = []int{1, 2,\n3}\nvar é = []int{4}\n";
    EXPECT_TRUE(scanner::go::parsedRanges(code, 64).empty());
    const std::vector<TSRange> r = scanner::go::parsedRanges(code, 1);
    // Two gaps make three ranges. This is an ASSERT since the lines below index up to r[2].
    ASSERT_EQ(r.size(), 3u);
    // Rows and columns count bytes from 0, as tree-sitter's do.
    EXPECT_EQ(r[0].end_point.row, 1u);
    // "var t = []int{" is 14 bytes, so the range ends just past the opening brace.
    EXPECT_EQ(r[0].end_point.column, 14u);
    EXPECT_EQ(r[1].start_point.row, 2u);
    EXPECT_EQ(r[1].start_point.column, 1u);
    EXPECT_EQ(r[1].end_point.row, 3u);
    // The é takes two bytes in UTF-8, so the column after the brace is 15; counted in characters
    // it would be 14.
    EXPECT_EQ(r[1].end_point.column, 15u);
    EXPECT_EQ(r[2].start_byte, r[1].end_byte + 1);
}

}  // namespace
