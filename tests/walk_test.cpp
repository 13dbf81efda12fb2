// The walk of a run: modes, readiness, statement ordinals, which nodes are
// opened, and the failure lines that climb from a call to execute.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/FakeHost.h"
#include "tests/support/Module.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Walk, SmokeRunCountsStatementsAndListsSqlTables) {
    fake::Program program;
    fake::Stmt sql;
    sql.type = 16;
    sql.sql = fake::tables({"orders"});
    program.stmts = {fake::Stmt{}, sql};
    fake::FakeHost host(program);
    fake::PluginFolder plugin(std::nullopt);
    IReport* report = plugin.regist(host).report;
    host.clearRecord();
    EXPECT_EQ(report->execute(0), 0);
    EXPECT_THAT(host.reports(), ElementsAre("orders/4"));
    EXPECT_THAT(host.ledgerErrors(), IsEmpty());
}

}  // namespace
