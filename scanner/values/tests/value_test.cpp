/*
 * Checks how Value combines the possible texts of a string: concatenation, merging, formatting,
 * joining, splitting and the size limits. Two tests hold tables of cases whose values are built
 * with the table; a loop then compares texts() with the expected list, where order counts and a
 * part that is not known shows as ?. The tests share helpers but no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/values/Value.h"

namespace scanner::values {
namespace {

using Texts = std::vector<std::string>;

// Starts from an unknown Value, which the first merged text replaces; an empty list therefore
// stays unknown.
Value texts(const Texts& alternatives) {
    Value v;
    for (const std::string& t : alternatives) v.merge(Value::text(t));
    return v;
}

TEST(Value, ConcatAndMerge) {
    struct Case {
        const char* name;
        Value value;
        Texts expected;
    };
    // In the branches case the left side varies slowest: 2 x 2 alternatives come out as a-x, a-y,
    // b-x, b-y.
    const Case cases[] = {
        {"literal", Value::text("SELECT 1"), {"SELECT 1"}},
        {"known + hole keeps the table", concat(Value::text("SELECT * FROM t WHERE id = "), Value()),
         {"SELECT * FROM t WHERE id = ?"}},
        {"hole + hole is one placeholder", concat(concat(Value::text("a "), Value::hole()), Value::hole()), {"a ?"}},
        {"branches multiply", concat(texts({"SELECT a", "SELECT b"}), texts({" FROM x", " FROM y"})),
         {"SELECT a FROM x", "SELECT a FROM y", "SELECT b FROM x", "SELECT b FROM y"}},
        {"merge drops repeats", merge(texts({"A", "B"}), texts({"B", "C"})), {"A", "B", "C"}},
        {"unknown alone stays unknown", merge(Value(), Value()), {}},
    };
    // EXPECT lets the remaining rows run after a failure, and the name tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(c.value.texts(), c.expected) << c.name;
    EXPECT_TRUE(Value().unknown());
    EXPECT_FALSE(Value::hole().known());
}

TEST(Value, Formats) {
    struct Case {
        const char* name;
        Value value;
        Texts expected;
    };
    const Value table = Value::text("orders");
    // A conversion whose argument is missing or unknown gives ? and leaves the rest of the format
    // intact: %(a)d finds no entry for a. Widths are not applied, so %-10s with "a" gives "a"
    // unpadded.
    const Case cases[] = {
        {"printf %s", formatPrintf(Value::text("SELECT * FROM %s WHERE id = %d"), {table, Value()}),
         {"SELECT * FROM orders WHERE id = ?"}},
        {"printf explicit index (Go)", formatPrintf(Value::text("DELETE FROM %[2]s; SELECT %[1]s"), {Value::text("x"), table}),
         {"DELETE FROM orders; SELECT x"}},
        {"printf n$ (Java) and %%", formatPrintf(Value::text("SELECT '%%' FROM %1$s"), {table}),
         {"SELECT '%' FROM orders"}},
        {"printf missing argument is a hole", formatPrintf(Value::text("SELECT * FROM %s"), {}), {"SELECT * FROM ?"}},
        {"printf width flags", formatPrintf(Value::text("SELECT %-10s FROM t"), {Value::text("a")}), {"SELECT a FROM t"}},
        {"braces positional", formatBraces(Value::text("SELECT * FROM {} JOIN {}"), {table, Value::text("items")}),
         {"SELECT * FROM orders JOIN items"}},
        {"braces indexed, conversion and width", formatBraces(Value::text("SELECT {0!r} FROM {1:>5}"), {Value::text("a"), table}),
         {"SELECT a FROM orders"}},
        {"braces named, escaped", formatBraces(Value::text("SELECT '{{}}' FROM {t}"), {}, {{"t", table}}),
         {"SELECT '{}' FROM orders"}},
        {"braces attribute access is a hole", formatBraces(Value::text("SELECT * FROM {0.name}"), {table}),
         {"SELECT * FROM ?"}},
        {"percent named", formatNamed(Value::text("SELECT * FROM %(t)s WHERE a = %(a)d"), {{"t", table}}),
         {"SELECT * FROM orders WHERE a = ?"}},
        {"format of alternatives", formatPrintf(texts({"SELECT * FROM %s", "DELETE FROM %s"}), {table}),
         {"SELECT * FROM orders", "DELETE FROM orders"}},
        {"join", join(Value::text(" "), {Value::text("SELECT *"), Value::text("FROM t"), Value::text("WHERE 1")}),
         {"SELECT * FROM t WHERE 1"}},
        {"join of nothing", join(Value::text(","), {}), {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.texts(), c.expected) << c.name;
    // An unknown format gives an unknown result, even with a known argument.
    EXPECT_TRUE(formatPrintf(Value(), {table}).unknown());
}

TEST(Value, Split) {
    const std::vector<Value> parts =
        split(Value::text("CREATE TABLE a (x int);\nCREATE TABLE b (y int);\n"), ";");
    // Must stop the test on failure, as parts[1] is read below. The newline after the last
    // separator makes no third part, while the one between the statements stays at the head of the
    // second.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].texts(), Texts{"CREATE TABLE a (x int)"});
    EXPECT_EQ(parts[1].texts(), Texts{"\nCREATE TABLE b (y int)"});
    EXPECT_TRUE(split(Value(), ";").empty());
}

TEST(Value, BoundsKeepWhatFitsAndSayItWasCut) {
    // Forty independent choices: 2^40 texts if nothing stopped it.
    Value v = Value::text("SELECT * FROM t WHERE 1 = 1");
    // Each round can double the alternatives, with and without the condition, until the limit
    // holds the count.
    for (int i = 0; i < 40; ++i) {
        Value choice = merge(Value::text(""), Value::text(" AND c" + std::to_string(i) + " = ?"));
        v.append(choice);
    }
    EXPECT_TRUE(v.cut());
    EXPECT_EQ(v.alternatives().size(), kMaxAlternatives);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    for (const std::string& t : v.texts()) EXPECT_EQ(t.rfind("SELECT * FROM t WHERE 1 = 1", 0), 0u);

    // The limit covers the alternatives together: two halves use up an even kMaxBytes, so even the
    // one-byte "z" is refused while both earlier texts stay.
    Value big = Value::text(std::string(kMaxBytes / 2, 'x'));
    big.merge(Value::text(std::string(kMaxBytes / 2, 'y')));
    big.merge(Value::text("z"));
    EXPECT_TRUE(big.cut());
    EXPECT_EQ(big.alternatives().size(), 2u);
    EXPECT_FALSE(Value::text("a").cut());
}

}  // namespace
}  // namespace scanner::values
