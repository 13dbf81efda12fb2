// Go's literals and fmt.Sprintf as the front end folds them.
#include <gtest/gtest.h>

#include "scanner/go/Strings.h"

namespace {

using scanner::go::decodeInterpreted;
using scanner::go::decodeRaw;
using scanner::go::decodeRune;
using scanner::go::formatSprintf;

TEST(GoStrings, Literals) {
    struct Case {
        const char* source;
        std::string value;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("a\"b\\c\n\t")", "a\"b\\c\n\t"},
        {R"("\x41\101\u00e9\U0001F600")", "AA\xC3\xA9\xF0\x9F\x98\x80"},
        {R"("\q and \x4")", "\\q and \\x4"},  // malformed escapes stay as written
        {R"("\xc3\xa9")", "\xC3\xA9"},         // \x is a byte, not a code point
        {R"("a\xffb\377")", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},  // bytes that are not UTF-8 are replaced
    };
    for (const Case& c : cases) EXPECT_EQ(decodeInterpreted(c.source), c.value) << c.source;
    EXPECT_EQ(decodeRaw("`a\\n\r\nb`"), "a\\n\nb");
    // A rune's byte escapes are code points.
    for (const Case& c : std::initializer_list<Case>{{"'('", "("}, {R"('\'')", "'"}, {R"('"')", "\""},
                                                     {R"('\n')", "\n"}, {R"('\xe9')", "\xC3\xA9"},
                                                     {R"('\351')", "\xC3\xA9"}, {R"('\u00e9')", "\xC3\xA9"}})
        EXPECT_EQ(decodeRune(c.source), c.value) << c.source;
}

TEST(GoStrings, Sprintf) {
    struct Case {
        const char* format;
        std::vector<std::optional<std::string>> args;
        std::optional<std::string> value;
    } cases[] = {
        {"SELECT * FROM %s", {"orders"}, "SELECT * FROM orders"},
        {"SELECT * FROM %s WHERE id = %d", {"orders", std::nullopt}, "SELECT * FROM orders WHERE id = ?"},
        {"%s", {std::nullopt}, std::nullopt},  // nothing known
        {"100%% of %v", {"x"}, "100% of x"},
        {"%[2]s.%[1]s", {"t", "s"}, "s.t"},
        {"%-10s|%q|%5d", {"a", "b", "1"}, "?|?|?"},  // padding and quoting change the text
        {"%s and %s", {"a"}, "a and ?"},             // a missing argument
        {"%*d rows of %s", {"5", "1", "t"}, "? rows of t"},
        {"ends in %", {}, "ends in %"},
        {"", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatSprintf(c.format, c.args).value(), c.value) << c.format;
}

}  // namespace
