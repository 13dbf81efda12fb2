// A language's catch-all rules for unresolved calls, as its own matchers see
// them: with the empty package its unresolved calls have there, while other
// languages' catch-alls are gone and ordinary rules stay as written.
#include <gtest/gtest.h>

#include "scanner/frontend/Unresolved.h"

namespace {

using scanner::frontend::SqlCall;
using scanner::frontend::SqlCalls;

TEST(Unresolved, EachLanguageSeesItsOwnCatchAllsOnly) {
    const SqlCalls calls = {
        {"execute", {{"sqlite3", "Cursor", 1}, {"(python)", "", 1}, {"(java)", "", 2}}},
        {"Exec", {{"(go)", "", 1}}},
        {"odd", {{"(python)", "Cursor", 1}}},  // a class beside a language's package is no catch-all
    };
    const struct {
        const char* language;
        SqlCalls expected;
    } cases[] = {
        {"python", {{"execute", {{"sqlite3", "Cursor", 1}, {"", "", 1}}}}},
        {"java", {{"execute", {{"sqlite3", "Cursor", 1}, {"", "", 2}}}}},
        {"go", {{"execute", {{"sqlite3", "Cursor", 1}}}, {"Exec", {{"", "", 1}}}}},
    };
    for (const auto& c : cases) {
        const SqlCalls own = scanner::frontend::ownSqlCalls(calls, c.language);
        ASSERT_EQ(own.size(), c.expected.size()) << c.language;
        for (const auto& [name, rules] : c.expected) {
            ASSERT_EQ(own.count(name), 1u) << c.language << " " << name;
            const std::vector<SqlCall>& got = own.at(name);
            ASSERT_EQ(got.size(), rules.size()) << c.language << " " << name;
            for (std::size_t i = 0; i < rules.size(); ++i) {
                EXPECT_EQ(got[i].package, rules[i].package) << c.language << " " << name << " " << i;
                EXPECT_EQ(got[i].className, rules[i].className) << c.language << " " << name << " " << i;
                EXPECT_EQ(got[i].argument, rules[i].argument) << c.language << " " << name << " " << i;
            }
        }
    }
}

TEST(Unresolved, OnlyACallWithNeitherPackageNorClassIsMarked) {
    scanner::frontend::Node unknown, function, method;
    function.package = "sqlite3";
    method.className = "Local";
    for (scanner::frontend::Node* n : {&unknown, &function, &method}) scanner::frontend::markUnresolved(*n, "go");
    EXPECT_EQ(unknown.package, "(go)");
    EXPECT_EQ(function.package, "sqlite3");
    EXPECT_EQ(method.package, "");
}

}  // namespace
