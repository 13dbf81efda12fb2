#include <gtest/gtest.h>

#include <string>

#include "scanner/values/ValueTable.h"

namespace scanner::values {
namespace {

// A value too long to keep: no alternative, yet not Value(), as it says it was cut.
Value cutUnknown() { return Value::text(std::string(kMaxBytes + 1, 'x')); }

TEST(ValueTable, GivesBackWhatWasSetAndValueElsewhere) {
    ValueTable table;
    table.assign(4);
    table.set(1, Value::text("SELECT 1"));
    table.set(2, cutUnknown());
    table.set(3, Value::text("SELECT 3"));
    table.set(3, Value());  // a later round's value replaces the earlier one, unknown or not
    EXPECT_EQ(table[0], Value());
    EXPECT_EQ(table[1], Value::text("SELECT 1"));
    ASSERT_TRUE(table[2].unknown());
    EXPECT_TRUE(table[2].cut());
    EXPECT_EQ(table[3], Value());
}

TEST(ValueTable, EqualByIndexWhateverTheOrderOfSetting) {
    ValueTable a, b;
    a.assign(3);
    b.assign(3);
    a.set(0, Value::text("a"));
    a.set(2, Value::text("c"));
    b.set(2, Value::text("c"));
    b.set(1, Value());
    b.set(0, Value::text("a"));
    EXPECT_EQ(a, b);
    b.set(1, Value::hole());
    EXPECT_NE(a, b);
    ValueTable shorter;
    shorter.assign(2);
    EXPECT_NE(shorter, ValueTable{});
}

}  // namespace
}  // namespace scanner::values
