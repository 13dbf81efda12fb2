#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scanner/values/Flow.h"

namespace scanner::values {
namespace {

using Texts = std::vector<std::string>;

// A helper wrapping a driver call: run(sql) { cursor.execute(sql) }, called
// with two literals and once with a decoy whose parameter is no SQL.
TEST(Flow, WrappersAndTheirCallers) {
    Flow flow;
    const FunctionId run = flow.function("db.Session.run", 2, "Session.run");
    const FunctionId log = flow.function("db.Session.log", 1, "Session.log");
    const FunctionId main = flow.function("app.main", 0);
    const ExprId sinkArg = flow.parameter(run, 0);
    flow.sink(sinkArg, run, "sqlite3.Cursor.execute", Site{"db.py", 7});
    const ExprId a = flow.call(run, {flow.text("SELECT * FROM tracks"), flow.unknown()}, main);
    const ExprId b = flow.call(run, {flow.text("DELETE FROM artists"), flow.unknown()}, main);
    const ExprId c = flow.call(log, {flow.text("SELECT * FROM decoy")}, main);
    flow.solve();

    ASSERT_EQ(flow.wrappers().size(), 1u);
    EXPECT_EQ(flow.wrappers()[0].name, "Session.run");
    EXPECT_EQ(flow.wrappers()[0].parameter, 1);
    EXPECT_EQ(flow.wrappers()[0].reaches, "sqlite3.Cursor.execute");
    EXPECT_EQ(flow.wrapperParameter(a), 1);
    EXPECT_EQ(flow.wrapperParameter(b), 1);
    EXPECT_EQ(flow.wrapperParameter(c), 0);
    EXPECT_EQ(flow.value(flow.argument(a, 0)).texts(), Texts{"SELECT * FROM tracks"});
    EXPECT_EQ(flow.wrapperText(b).texts(), Texts{"DELETE FROM artists"});
    EXPECT_TRUE(flow.wrapperText(c).unknown());
    // The configured call inside gets every caller's text.
    EXPECT_EQ(flow.value(sinkArg).texts(), (Texts{"SELECT * FROM tracks", "DELETE FROM artists"}));
}

// A wrapper of a wrapper, a builder inside, and mutual recursion that must end.
TEST(Flow, WrappersAtAnyDepthAndRecursionEnds) {
    Flow flow;
    const FunctionId query = flow.function("Db.query", 1);
    const FunctionId load = flow.function("Dao.load", 1);
    const FunctionId ping = flow.function("Dao.ping", 1);
    const FunctionId pong = flow.function("Dao.pong", 1);
    flow.sink(flow.concat({flow.parameter(query, 0), flow.text(" LIMIT 1")}), query, "Stmt.execute", Site{"Db.java", 3});
    flow.call(query, {flow.concat({flow.text("SELECT * FROM "), flow.parameter(load, 0)})}, load);
    const ExprId top = flow.call(load, {flow.text("accounts")}, kNoFunction);
    // ping and pong call each other and query with their parameter.
    flow.call(pong, {flow.parameter(ping, 0)}, ping);
    flow.call(ping, {flow.parameter(pong, 0)}, pong);
    flow.call(query, {flow.parameter(pong, 0)}, pong);
    flow.call(ping, {flow.text("SELECT 1 FROM dual")}, kNoFunction);
    flow.solve();

    Texts names;
    for (const Wrapper& w : flow.wrappers()) names.push_back(w.name + "/" + std::to_string(w.parameter));
    EXPECT_EQ(names, (Texts{"Db.query/1", "Dao.load/1", "Dao.ping/1", "Dao.pong/1"}));
    EXPECT_EQ(flow.wrapperParameter(top), 1);
    EXPECT_EQ(flow.value(flow.argument(top, 0)).texts(), Texts{"accounts"});
    // The call's own statement is the SQL it makes inside, not its bare argument.
    EXPECT_EQ(flow.wrapperText(top).texts(), Texts{"SELECT * FROM accounts LIMIT 1"});
    const Value atSink = flow.value(flow.concat({flow.parameter(query, 0), flow.text(" LIMIT 1")}));
    EXPECT_EQ(atSink.texts(), (Texts{"SELECT * FROM accounts LIMIT 1", "SELECT 1 FROM dual LIMIT 1"}));
}

// Fields: a setter's parameter, a constructor, a subclass override; a getter
// that builds from another getter; lists iterated; a script split.
TEST(Flow, FieldsReturnsAndCollections) {
    Flow flow;
    const SlotId table = flow.slotFor("Store.table");
    const SlotId lock = flow.slotFor("Store.lockStatement");
    const SlotId creates = flow.slotFor("Store.createStatements");
    const FunctionId setLock = flow.function("Store.setLock", 1);
    const FunctionId tableName = flow.function("Store.tableName", 0);
    const FunctionId addStmt = flow.function("Store.addStatement", 0);
    flow.assign(table, flow.text("ACTIVEMQ_MSGS"));
    flow.assign(table, flow.text("MSGS"));  // a subclass's own value
    flow.assign(lock, flow.parameter(setLock, 0), setLock);
    flow.call(setLock, {flow.text("UPDATE ACTIVEMQ_LOCK SET TIME = ?")}, kNoFunction);
    flow.addReturn(tableName, flow.concat({flow.text("APP."), flow.slot(table)}));
    flow.addReturn(addStmt, flow.concat({flow.text("INSERT INTO "), flow.call(tableName, {}, addStmt), flow.text(" VALUES (?)")}));
    flow.assign(creates, flow.list({flow.text("CREATE TABLE A (x INT)"), flow.text("CREATE TABLE B (y INT)")}));
    const ExprId script = flow.split(flow.text("DROP TABLE A;DROP TABLE B;"), ";");
    const ExprId q = flow.printf(flow.text("SELECT %s FROM %s"), {flow.text("*"), flow.call(tableName, {}, kNoFunction)});
    flow.solve();

    EXPECT_EQ(flow.value(flow.slot(lock)).texts(), Texts{"UPDATE ACTIVEMQ_LOCK SET TIME = ?"});
    EXPECT_EQ(flow.value(flow.call(addStmt, {}, kNoFunction)).texts(),
              (Texts{"INSERT INTO APP.ACTIVEMQ_MSGS VALUES (?)", "INSERT INTO APP.MSGS VALUES (?)"}));
    EXPECT_EQ(flow.value(flow.elements(flow.slot(creates))).texts(),
              (Texts{"CREATE TABLE A (x INT)", "CREATE TABLE B (y INT)"}));
    EXPECT_EQ(flow.value(flow.elements(script)).texts(), (Texts{"DROP TABLE A", "DROP TABLE B"}));
    EXPECT_EQ(flow.value(q).texts(), (Texts{"SELECT * FROM APP.ACTIVEMQ_MSGS", "SELECT * FROM APP.MSGS"}));
    EXPECT_EQ(flow.value(flow.join(flow.text(", "), flow.slot(creates))).texts(),
              Texts{"CREATE TABLE A (x INT), CREATE TABLE B (y INT)"});
    EXPECT_TRUE(flow.wrappers().empty());
}

// A field whose value comes back round through a parameter settles, and a
// parameter with no caller in the sources is no known text.
TEST(Flow, CyclesSettleAndCallerlessParametersAreUnknown) {
    Flow flow;
    const SlotId sql = flow.slotFor("A.sql");
    const FunctionId set = flow.function("A.set", 1);
    const FunctionId copy = flow.function("A.copy", 0);
    const FunctionId orphan = flow.function("A.orphan", 1);
    flow.assign(sql, flow.text("SELECT * FROM a"));
    flow.assign(sql, flow.parameter(set, 0), set);
    flow.call(set, {flow.concat({flow.slot(sql), flow.text(" WHERE 1 = 1")})}, copy);
    flow.solve();
    const Texts got = flow.value(flow.slot(sql)).texts();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "SELECT * FROM a");
    EXPECT_LE(got.size(), kMaxAlternatives);
    EXPECT_TRUE(flow.value(flow.parameter(orphan, 0)).unknown());
    // Each round appends one more " WHERE 1 = 1": the bound of rounds ends
    // it, and says which texts had not settled.
    EXPECT_EQ(flow.unsettled().slots, 1u);
    EXPECT_EQ(flow.unsettled().functions, Texts{"A.set"});
}

// Functions declared by number alone, among keyed ones: the namer is asked
// only for those that solve reports (a wrapper, an unsettled one), and a
// keyed function keeps its own name.
TEST(Flow, NumberedFunctionsAreNamedOnlyWhenReported) {
    Flow flow;
    const FunctionId run = flow.function(1);
    const FunctionId keyed = flow.function("Db.exec", 1, "Db.exec");
    const FunctionId idle = flow.function(1);
    const FunctionId set = flow.function(1);
    EXPECT_EQ(keyed, run + 1);
    EXPECT_EQ(flow.function(1), set + 1);  // fresh on each call
    flow.sink(flow.parameter(keyed, 0), keyed, "Stmt.execute", Site{"Db.java", 9});
    flow.call(keyed, {flow.parameter(run, 0)}, run);
    flow.call(run, {flow.text("SELECT 1")}, kNoFunction);
    flow.call(idle, {flow.text("not SQL")}, kNoFunction);
    const SlotId sql = flow.slotFor("A.sql");
    flow.assign(sql, flow.parameter(set, 0), set);
    flow.call(set, {flow.concat({flow.slot(sql), flow.text(" x")})}, set);
    std::vector<FunctionId> asked;
    flow.solve([&](FunctionId f) {
        asked.push_back(f);
        return "F" + std::to_string(f);
    });

    Texts names;
    for (const Wrapper& w : flow.wrappers()) names.push_back(w.name);
    EXPECT_EQ(names, (Texts{"F" + std::to_string(run), "Db.exec"}));
    EXPECT_EQ(flow.unsettled().functions, Texts{"F" + std::to_string(set)});
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked, (std::vector<FunctionId>{run, set}));
}

// Forty ifs that each may append make a chain of joins that shares its
// parts: evaluated once per part, within the bound, and said to be cut. Two
// fields whose lists are made of each other's elements end.
TEST(Flow, SharedJoinsAndCyclicCollectionsEnd) {
    Flow flow;
    ExprId sql = flow.text("SELECT * FROM t WHERE 1 = 1");
    for (int i = 0; i < 40; ++i) {
        const ExprId longer = flow.concat({sql, flow.text(" AND c" + std::to_string(i) + " = ?")});
        sql = flow.merge({sql, longer});
    }
    const SlotId a = flow.slotFor("A.list");
    const SlotId b = flow.slotFor("B.list");
    flow.assign(a, flow.list({flow.text("SELECT 1 FROM a"), flow.elements(flow.slot(b))}));
    flow.assign(b, flow.list({flow.text("SELECT 1 FROM b"), flow.elements(flow.slot(a))}));
    flow.solve();

    const Value v = flow.value(sql);
    EXPECT_TRUE(v.cut());
    EXPECT_EQ(v.alternatives().size(), kMaxAlternatives);
    EXPECT_EQ(v.texts().front(), "SELECT * FROM t WHERE 1 = 1");
    const Texts both = flow.value(flow.elements(flow.slot(a))).texts();
    EXPECT_NE(std::find(both.begin(), both.end(), "SELECT 1 FROM a"), both.end());
    EXPECT_NE(std::find(both.begin(), both.end(), "SELECT 1 FROM b"), both.end());
}

}  // namespace
}  // namespace scanner::values
