// The table lister, reached through a statement of SQL type: which
// host calls each root gives, the "Table:" line before each report, and the
// cursor handed back before the root. The lister's road from a parsed
// argument is in matcher_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/FakeHost.h"
#include "tests/support/Module.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Calls = std::vector<std::string>;

// Holds no function, which is enough here: a statement of SQL type goes straight to the lister,
// and the call table is not consulted on that road.
constexpr const char* kNoRules = "<Functions/>";

struct ListerCase {
    const char* name;
    fake::Sql sql;
    int tableEnd;  // what next_table gives after the last table
    // Exact order matters, as the lists are compared element by element.
    Calls calls;   // after the statement's get_type
    Calls reports;
};

// Takes a root that would be listed and overwrites its two kinds. The refused cases still name a
// table "t", so a lister that skipped either check would show it in the reports.
fake::Sql root(int kind, int subkind, std::vector<std::string> names = {}) {
    fake::Sql sql = fake::tables(std::move(names));
    sql.rootKind = kind;
    sql.rootSubkind = subkind;
    return sql;
}

// Differs from a root without tables: get_root itself gives null, so there is nothing to query and
// no release_root is expected.
fake::Sql nullRoot() {
    fake::Sql sql;
    sql.nullRoot = true;
    return sql;
}

// The calls that list one table.
Calls table(const std::string& name) {
    // The log line comes before the report, and the same cursor then goes to next_table. The 4 is
    // the category given to report_name, which the reports show as "orders/4".
    return {"tables.get_text()", "host.write_log(Table:|" + name + ")", "host.report_name(" + name + ",4)",
            "root.next_table(tables)"};
}

// Vectors have no + of their own. The left side is taken by value, so shared constants such as
// kOpen stay unchanged.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The kind is asked before the subkind and both before first_table, so a refused root cuts this
// sequence short after the query that failed.
const Calls kOpen = {"s1.get_root()", "root.get_kind()", "root.get_subkind()", "root.first_table()"};
// The cursor comes from the root, so it goes back first. With no table there is no cursor, and
// only release_root remains.
const Calls kClose = {"root.release(tables)", "s1.release_root(root)"};

TEST(Lister, Cases) {
    const std::vector<ListerCase> cases = {
        {"null root: get_root only", nullRoot(), 1, {"s1.get_root()"}, {}},
        {"root of another kind: released, nothing listed",
         root(14, 246, {"t"}),
         1,
         {"s1.get_root()", "root.get_kind()", "s1.release_root(root)"},
         {}},
        {"kind 7, another subkind: released, nothing listed",
         root(7, 124, {"t"}),
         1,
         {"s1.get_root()", "root.get_kind()", "root.get_subkind()", "s1.release_root(root)"},
         {}},
        {"no table: no cursor to hand back", root(7, 246), 1, kOpen + Calls{"s1.release_root(root)"}, {}},
        {"one table", root(7, 246, {"orders"}), 1, kOpen + table("orders") + kClose, {"orders/4"}},
        {"three tables in cursor order",
         root(7, 246, {"orders", "items", "users"}),
         1,
         kOpen + table("orders") + table("items") + table("users") + kClose,
         {"orders/4", "items/4", "users/4"}},
        {"next_table giving 2 ends the tables",
         root(7, 246, {"orders", "items"}),
         2,
         kOpen + table("orders") + table("items") + kClose,
         {"orders/4", "items/4"}},
        {"empty name logged and reported", root(7, 246, {""}), 1, kOpen + table("") + kClose, {"/4"}},
        {"repeated name listed each time, untrimmed",
         root(7, 246, {"t", " t ", "t"}),
         1,
         kOpen + table("t") + table(" t ") + table("t") + kClose,
         {"t/4", " t /4", "t/4"}},
    };
    for (const ListerCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Program program;
        fake::Stmt stmt;
        // Type 16 sends the statement to the lister, so no for_node appears between get_type and
        // get_root.
        stmt.type = 16;
        stmt.sql = c.sql;
        program.stmts.push_back(std::move(stmt));
        // Both 1 and 2 must end the tables. A lister that stopped only on 1 would run on into the
        // call limit below.
        program.tableEnd = c.tableEnd;
        program.callLimit = 100000;  // far above any case: beyond it, the lister loops
        fake::FakeHost host(std::move(program));
        fake::PluginFolder folder{std::string(kNoRules)};
        IReport* report = folder.regist(host).report;
        // Drops what registration recorded, so that the expected calls can start at is_ready.
        host.clearRecord();

        // A null or refused root is no failure: the run gives 0 for these cases too.
        EXPECT_EQ(report->execute(0), 0);
        EXPECT_THAT(host.calls(), ElementsAreArray(Calls{"host.is_ready()", "host.for_stmt()", "s1.get_type()"} +
                                                   c.calls));
        EXPECT_THAT(host.reports(), ElementsAreArray(c.reports));
        EXPECT_THAT(host.ledgerErrors(), IsEmpty());
    }
}

// The recorded calls show only message and detail, so the source file and line of the log are
// checked here, from the log lines themselves.
TEST(Lister, TableLinesComeFromVORKFuncWithTheNameAsDetail) {
    fake::Program program;
    fake::Stmt stmt;
    stmt.type = 16;
    stmt.sql = fake::tables({"orders", ""});
    program.stmts.push_back(std::move(stmt));
    fake::FakeHost host(std::move(program));
    fake::PluginFolder folder{std::string(kNoRules)};
    IReport* report = folder.regist(host).report;
    host.clearRecord();

    EXPECT_EQ(report->execute(0), 0);
    const std::vector<fake::LogLine>& logs = host.logs();
    // Stops the test on a wrong count, since logs[0] and logs[1] are read below.
    ASSERT_EQ(logs.size(), 2u);
    for (const fake::LogLine& line : logs) {
        EXPECT_EQ(line.message, "Table:");
        EXPECT_EQ(line.file, "sql/VORKFunc");
        // Only the sign is checked, so that edits which move the logging line do not break the
        // test.
        EXPECT_GT(line.line, 0);
    }
    EXPECT_EQ(logs[0].detail, "orders");
    EXPECT_EQ(logs[1].detail, "");
    EXPECT_THAT(host.ledgerErrors(), IsEmpty());
}

}  // namespace
