// The call matcher, driven through a config.xml and a walk over one
// call: for each path a matching rule can take, the host calls in order, the node
// handed back and when, the reports and the result. Then the failure's climb
// up the walk, the statement ordinal, details too long for their buffer, and
// one end-to-end case from config.xml to the reported table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FakeHost.h"
#include "tests/support/Module.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Calls = std::vector<std::string>;

// One "attribute" element, its values as written in the file.
struct Rule {
    // Text rather than numbers, so a case can write "-1" or "-2147483648" just as a user would. 0
    // selects the call's target, 1 and up an argument counted from 1.
    std::string param;
    // Package and class must both equal the call's. An empty value is no wildcard: it matches only
    // a call whose own value is empty.
    std::string package;
    std::string className;
    // Other than 0, the selected node is reported with this number. With 0, an argument is parsed
    // as SQL and its tables are listed, while a target is just fetched and released.
    std::string flag;
};

// One "Key" element.
struct Key {
    // Compared with the call's text exactly: "Run" and "run " both miss a call of "run".
    std::string code;
    // Order counts: the first rule that matches package and class acts, and later ones are not
    // tried, even when it ends in an error.
    std::vector<Rule> rules;
};

// Values go into the XML unescaped, so a case must not use quotes, ampersands or angle brackets.
// Keys that share a code are written as separate elements, which is how the case of repeated Keys
// gets its input.
std::string configOf(const std::vector<Key>& keys) {
    std::string xml = "<Functions>";
    for (const Key& key : keys) {
        xml += "<Key code=\"" + key.code + "\">";
        for (const Rule& r : key.rules) {
            xml += "<attribute param=\"" + r.param + "\" package=\"" + r.package + "\" class=\"" + r.className +
                   "\" flag=\"" + r.flag + "\"/>";
        }
        xml += "</Key>";
    }
    return xml + "</Functions>";
}

// Far above any case: beyond it, the plug-in loops.
fake::Program limited(fake::Program program) {
    program.callLimit = 100000;
    return program;
}

// The plug-in loaded from its own folder with `keys` as its config.xml.
struct Loaded {
    // The record is cleared last, so that what registration logged or called does not mix with the
    // calls of the run.
    Loaded(fake::Program program, const std::vector<Key>& keys)
        : host(limited(std::move(program))), folder(configOf(keys)), report(folder.regist(host).report) {
        host.clearRecord();
    }
    // Keep these three in this order: members are initialized as declared, and `report` comes from
    // calling regist on `folder` with `host`, so both must exist by then.
    fake::FakeHost host;
    fake::PluginFolder folder;
    IReport* report;
};

// The text is derived from the label, so the fallback line can be predicted: "a1" gives "run|text
// of a1". Without `sql`, parse_sql yields no statement for the argument, which is what leads to
// that line.
fake::Node argument(const std::string& label, std::optional<fake::Sql> sql = std::nullopt) {
    fake::Node a = fake::arg("text of " + label, std::move(sql));
    a.label = label;
    return a;
}

// The call "run" of p.C with arguments a1 .. a<count>, and no target.
fake::Node run(int count = 2, std::string package = "p", std::string className = "C") {
    // Two arguments by default let the cases tell the first from the last, and make 3 the smallest
    // param beyond the count. The missing target makes a rule with param 0 fail unless withTarget
    // is applied.
    fake::Node call = fake::call("run", std::move(package), std::move(className));
    // Labels count from 1 like param, so a rule with param 2 must show up as a2 in the calls.
    for (int i = 1; i <= count; ++i) call.args.push_back(argument("a" + std::to_string(i)));
    return call;
}

// Gives the call a target labelled "t", the name under which its report and release are expected.
fake::Node withTarget(fake::Node call) {
    fake::Node target = fake::leaf(3, 0, "t");
    call.target = std::make_shared<fake::Node>(std::move(target));
    return call;
}

// `index` counts from 1, as param does, and must lie between 1 and the number of arguments the
// call already has: index 2 replaces args[1].
fake::Node withArg(fake::Node call, int index, fake::Node a) {
    call.args[static_cast<std::size_t>(index) - 1] = std::move(a);
    return call;
}

// As an argument it still counts towards arg_count, so a rule gets past the count check and fails
// only when get_arg gives null.
fake::Node nullNode() {
    fake::Node n;
    n.null = true;
    return n;
}

// Lets an expected sequence be put together from the shared pieces below. A braced list has to be
// written as Calls{...} to be an operand.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The call stands directly in statement 1, with no container around it, so its kind is the first
// thing asked of any node.
const Calls kWalkToCall = {"host.is_ready()", "host.for_stmt()", "s1.get_type()", "s1.for_node()",
                           "run.get_kind()"};
// A failure in a top-level call passes through no container, hence no "everyNode fail!" line here.
// Both details are empty.
const Calls kClimbToExecute = {"host.write_log(for_node fail!|)", "host.write_log(for_stmt fail!|)"};
// Every path but the first begins so.
const Calls kLookUp = {"run.get_text()", "run.get_package()", "run.get_class()"};
// Nothing follows this line in the matcher: a null node has no release to match.
const Calls kNullLine = {"host.write_log(The parameter is NULL!|)"};

// The name is fetched a second time to build the detail, and arg_count is not asked, since no rule
// got as far as its param.
Calls noMatch(const std::string& detail) { return kLookUp + Calls{"run.get_text()", "host.write_log(No matches.|" + detail + ")"}; }
// The number at the end of the detail is the call's argument count, not the rule's param: param 3
// against two arguments logs "p.C.run 2".
Calls paramError(const std::string& detail) {
    return kLookUp + Calls{"run.arg_count()", "run.get_text()",
                           "host.write_log(Parameter configuration error!|" + detail + ")"};
}
// For a rule with param `index` from 1 up and a flag other than 0. flagged(2, 3) expects
// get_arg(2), then a2 reported with 3, then a2 released; the node goes back only after the report.
Calls flagged(int index, int flag) {
    const std::string a = "a" + std::to_string(index);
    return kLookUp + Calls{"run.arg_count()", "run.get_arg(" + std::to_string(index) + ")",
                           "host.report_node(" + a + "," + std::to_string(flag) + ")", "run.release(" + a + ")"};
}
// The lister's calls on a parsed statement p1 naming `names`.
Calls listed(const std::vector<std::string>& names) {
    // `names` must not be empty: the closing release of the cursor happens only if first_table
    // gave one. The case of SQL naming no table therefore spells out its calls itself.
    Calls calls = {"p1.get_root()", "root.get_kind()", "root.get_subkind()", "root.first_table()"};
    for (const std::string& name : names) {
        calls = calls + Calls{"tables.get_text()", "host.write_log(Table:|" + name + ")",
                              "host.report_name(" + name + ",4)", "root.next_table(tables)"};
    }
    return calls + Calls{"root.release(tables)", "p1.release_root(root)"};
}

struct MatcherCase {
    const char* name;
    std::vector<Key> keys;
    fake::Node call;
    // What execute returns, 0 or -1. It also decides whether the loop below expects the climb's
    // log lines after `calls`.
    int result;
    Calls calls;  // after the walk's get_kind on the call
    // Nodes as label/flag, such as "a2/3", and tables as name/4.
    Calls reports;
};

// Matches run() and would report a1 with flag 1. Placed behind a first match that fails, it shows
// up as "a1/1" if the matcher wrongly goes on to later rules.
const Rule kFlag1{"1", "p", "C", "1"};

// The count check compares unsigned values. Param -1 becomes 4294967295, which is above a count of
// 2 and also above 0, so a negative param ends in the parameter error and is never used as an
// index. A parameter error or a missing match is only logged and the run gives 0; a null node is a
// failure and gives -1.
TEST(Matcher, PathTable) {
    const std::vector<MatcherCase> cases = {
        // name not in the table
        {"name not in the table: one get_text, nothing else", {{"other", {kFlag1}}}, run(), 0, {"run.get_text()"}, {}},
        {"name differing in case only", {{"Run", {kFlag1}}}, run(), 0, {"run.get_text()"}, {}},
        {"name differing by a trailing blank", {{"run ", {kFlag1}}}, run(), 0, {"run.get_text()"}, {}},
        // no rule matches
        {"entry without rules: package and class still fetched", {{"run", {}}}, run(), 0, noMatch("p.C.run"), {}},
        {"package equal, class not", {{"run", {{"1", "p", "D", "1"}}}}, run(), 0, noMatch("p.C.run"), {}},
        {"class equal, package not", {{"run", {{"1", "q", "C", "1"}}}}, run(), 0, noMatch("p.C.run"), {}},
        {"empty package and class: ..name", {{"run", {kFlag1}}}, run(2, "", ""), 0, noMatch("..run"), {}},
        {"rule with empty class against a class", {{"run", {{"1", "p", "", "1"}}}}, run(), 0, noMatch("p.C.run"), {}},
        {"rule with empty class against an empty class",
         {{"run", {{"1", "p", "", "1"}}}},
         run(2, "p", ""),
         0,
         kLookUp + Calls{"run.arg_count()", "run.get_arg(1)", "host.report_node(a1,1)", "run.release(a1)"},
         {"a1/1"}},
        // first matching rule only
        {"package-only match passed over for a later full match",
         {{"run", {{"1", "p", "D", "1"}, {"2", "p", "C", "2"}}}},
         run(),
         0,
         flagged(2, 2),
         {"a2/2"}},
        {"rules of repeated Keys joined: first match acts",
         {{"run", {{"1", "p", "D", "1"}}}, {"run", {{"2", "p", "C", "3"}, {"1", "p", "C", "4"}}}},
         run(),
         0,
         flagged(2, 3),
         {"a2/3"}},
        {"first match ends in the parameter error: no later rule",
         {{"run", {{"3", "p", "C", "1"}, kFlag1}}},
         run(),
         0,
         paramError("p.C.run 2"),
         {}},
        {"first match ends in a missing node: no later rule",
         {{"run", {{"0", "p", "C", "1"}, kFlag1}}},
         run(),
         -1,
         kLookUp + Calls{"run.get_target()"} + kNullLine,
         {}},
        // param against the argument count, unsigned
        {"param equal to the count: the last argument", {{"run", {{"2", "p", "C", "3"}}}}, run(), 0, flagged(2, 3),
         {"a2/3"}},
        {"param one above the count", {{"run", {{"3", "p", "C", "0"}}}}, run(), 0, paramError("p.C.run 2"), {}},
        {"param far above the count",
         {{"run", {{"2147483647", "p", "C", "0"}}}},
         run(),
         0,
         paramError("p.C.run 2"),
         {}},
        {"param negative", {{"run", {{"-1", "p", "C", "0"}}}}, run(), 0, paramError("p.C.run 2"), {}},
        {"param most negative", {{"run", {{"-2147483648", "p", "C", "1"}}}}, run(), 0, paramError("p.C.run 2"), {}},
        {"param negative, no arguments", {{"run", {{"-1", "p", "C", "0"}}}}, run(0), 0, paramError("p.C.run 0"), {}},
        {"param 1, no arguments", {{"run", {{"1", "p", "C", "0"}}}}, run(0), 0, paramError("p.C.run 0"), {}},
        // param 0: the target, arg_count never asked
        {"param 0, flag 0: target fetched and released, nothing else",
         {{"run", {{"0", "p", "C", "0"}}}},
         withTarget(run()),
         0,
         kLookUp + Calls{"run.get_target()", "run.release(t)"},
         {}},
        {"param 0, flag 4: target reported then released",
         {{"run", {{"0", "p", "C", "4"}}}},
         withTarget(run()),
         0,
         kLookUp + Calls{"run.get_target()", "host.report_node(t,4)", "run.release(t)"},
         {"t/4"}},
        // missing node
        {"null target", {{"run", {{"0", "p", "C", "0"}}}}, run(), -1, kLookUp + Calls{"run.get_target()"} + kNullLine,
         {}},
        {"null argument",
         {{"run", {{"1", "p", "C", "0"}}}},
         withArg(run(), 1, nullNode()),
         -1,
         kLookUp + Calls{"run.arg_count()", "run.get_arg(1)"} + kNullLine,
         {}},
        {"null argument, flagged",
         {{"run", {{"2", "p", "C", "2"}}}},
         withArg(run(), 2, nullNode()),
         -1,
         kLookUp + Calls{"run.arg_count()", "run.get_arg(2)"} + kNullLine,
         {}},
        // flag and SQL
        {"flag with param: reported, parse_sql never called",
         {{"run", {{"1", "p", "C", "2"}}}},
         withArg(run(), 1, argument("a1", fake::tables({"orders"}))),
         0,
         flagged(1, 2),
         {"a1/2"}},
        {"SQL: listTables, then free_stmt, then the argument back",
         {{"run", {{"2", "p", "C", "0"}}}},
         withArg(run(), 2, argument("a2", fake::tables({"orders", "items"}))),
         0,
         kLookUp + Calls{"run.arg_count()", "run.get_arg(2)", "host.parse_sql(a2,1)"} + listed({"orders", "items"}) +
             Calls{"host.free_stmt(p1)", "run.release(a2)"},
         {"orders/4", "items/4"}},
        {"SQL naming no table: statement still freed",
         {{"run", {{"1", "p", "C", "0"}}}},
         withArg(run(), 1, argument("a1", fake::tables({}))),
         0,
         kLookUp + Calls{"run.arg_count()", "run.get_arg(1)", "host.parse_sql(a1,1)", "p1.get_root()",
                         "root.get_kind()", "root.get_subkind()", "root.first_table()", "p1.release_root(root)",
                         "host.free_stmt(p1)", "run.release(a1)"},
         {}},
        {"SQL not parsed: fallback line, argument still released",
         {{"run", {{"1", "p", "C", "0"}}}},
         run(),
         0,
         kLookUp + Calls{"run.arg_count()", "run.get_arg(1)", "host.parse_sql(a1,1)", "a1.get_text()",
                         "run.get_text()", "host.write_log(run|text of a1)", "run.release(a1)"},
         {}},
    };
    for (const MatcherCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host and folder for each case, so that labels such as s1 and p1 start over and no
        // record carries on.
        Loaded plugin(fake::oneStatement({c.call}), c.keys);
        EXPECT_EQ(plugin.report->execute(0), c.result);
        // The whole run is compared, not just the matcher's part, so an extra call before, between
        // or after the expected ones fails the case.
        EXPECT_THAT(plugin.host.calls(),
                    ElementsAreArray(kWalkToCall + c.calls + (c.result == 0 ? Calls{} : kClimbToExecute)));
        EXPECT_THAT(plugin.host.reports(), ElementsAreArray(c.reports));
        EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
    }
}

// Each level that the failure passes adds one line. With a container inside a container that makes
// two "everyNode fail!" lines, then one each from for_node and for_stmt, five in all with the
// matcher's own.
TEST(Matcher, MissingNodeClimbsTheWalk) {
    struct Case {
        const char* name;
        Rule rule;
        fake::Node call;
    };
    const std::vector<Case> cases = {
        {"null target", {"0", "p", "C", "0"}, run()},
        {"null argument", {"1", "p", "C", "0"}, withArg(run(), 1, nullNode())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two containers use the different numbers 235 and 124, so the climb is seen through
        // both sorts.
        fake::Node inner = fake::container(235, {c.call}, "inner");
        Loaded plugin(fake::oneStatement({fake::container(124, {inner}, "outer")}), {{"run", {c.rule}}});
        EXPECT_EQ(plugin.report->execute(0), -1);
        EXPECT_THAT(plugin.host.logMessages(),
                    ElementsAre("The parameter is NULL!", "everyNode fail!", "everyNode fail!", "for_node fail!",
                                "for_stmt fail!"));
        // Index 0 is the matcher's own line, the only one whose detail and file are checked here.
        EXPECT_EQ(plugin.host.logs()[0].detail, "");
        EXPECT_EQ(plugin.host.logs()[0].file, "sql/VORKFunc");
        EXPECT_THAT(plugin.host.reports(), IsEmpty());
        EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
    }
}

TEST(Matcher, LinesComeFromVORKFunc) {
    // No match, parameter error and the fallback line, in one statement.
    fake::Node unmatched = run(2, "q", "C");
    // All three calls are named "run", so labels of their own keep them apart in the record.
    unmatched.label = "unmatched";
    fake::Node overCount = run(0);
    overCount.label = "overCount";
    // One rule yields all three lines: package "q" misses it, param 1 exceeds the count of 0, and
    // a1 has no SQL to parse. None of these is a failure, so the walk reaches the last call and
    // the run gives 0.
    Loaded plugin(fake::oneStatement({unmatched, overCount, run()}), {{"run", {{"1", "p", "C", "0"}}}});
    EXPECT_EQ(plugin.report->execute(0), 0);
    EXPECT_THAT(plugin.host.logMessages(), ElementsAre("No matches.", "Parameter configuration error!", "run"));
    for (const fake::LogLine& line : plugin.host.logs()) {
        // The message is added to the output because a failure inside the loop would not otherwise
        // say which line it was.
        EXPECT_EQ(line.file, "sql/VORKFunc") << line.message;
        EXPECT_GT(line.line, 0) << line.message;
    }
    EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
}

// The ordinal counts the statements offered, whether or not they hold a matching call. The first
// has a call that the table lacks and the second is of SQL type, yet the third must pass 3.
TEST(Matcher, ThirdStatementPassesOrdinalThree) {
    fake::Program p;
    fake::Stmt first;
    first.nodes = {fake::call("elsewhere")};
    fake::Stmt second;
    second.type = 16;
    fake::Stmt third;
    // The container makes sure that the ordinal is handed down through the walk and not only to
    // top-level nodes.
    third.nodes = {fake::container(124, {withArg(run(), 1, argument("a1", fake::tables({"t"})))}, "box")};
    p.stmts = {first, second, third};
    Loaded plugin(std::move(p), {{"run", {{"1", "p", "C", "0"}}}});
    EXPECT_EQ(plugin.report->execute(0), 0);
    EXPECT_THAT(plugin.host.calls(), ::testing::Contains("host.parse_sql(a1,3)"));
    EXPECT_THAT(plugin.host.reports(), ElementsAre("t/4"));
    EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
}

TEST(Matcher, DetailOver255CharactersIsCutTo255AndStillWritten) {
    // Lengths chosen so that the cut falls inside the class: 200 for the package, 1 for the dot,
    // then 54 of the 100 class characters make 255. The name and, for the parameter error, the
    // count are lost.
    const std::string package(200, 'p');
    const std::string className(100, 'c');
    struct Case {
        const char* name;
        Rule rule;
        const char* message;
        std::string full;
    };
    // The full details are 305 and 307 characters long. The first rule misses on its class, the
    // second matches but asks for argument 9 of 2.
    const std::vector<Case> cases = {
        {"no match", {"1", package, "other", "1"}, "No matches.", package + "." + className + ".run"},
        {"parameter error", {"9", package, className, "1"}, "Parameter configuration error!",
         package + "." + className + ".run 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded plugin(fake::oneStatement({run(2, package, className)}), {{"run", {c.rule}}});
        EXPECT_EQ(plugin.report->execute(0), 0);
        // One line exactly: the long detail is neither dropped nor split over several lines, and
        // logs()[0] can be read below.
        ASSERT_EQ(plugin.host.logs().size(), 1u);
        EXPECT_EQ(plugin.host.logs()[0].message, c.message);
        EXPECT_EQ(plugin.host.logs()[0].detail, c.full.substr(0, 255));
        EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
    }
}

// One call end to end: statement 3 holds, inside a container, a
// call that config.xml lists with param 1 and flag 0.
TEST(Matcher, OneCallFromConfigToReportedTable) {
    const std::vector<Key> keys = {{"executeQuery",
                                    {{"1", "java.sql", "Statement", "0"}}}};
    fake::Node call = fake::call("executeQuery", "java.sql", "Statement");
    fake::Node sqlText = fake::arg("SELECT * FROM orders JOIN items", fake::tables({"orders", "items"}));
    sqlText.label = "sqlText";
    call.args.push_back(std::move(sqlText));
    fake::Program p;
    // The first two statements hold only a plain leaf, there to bring the ordinal to 3.
    p.stmts.resize(3);
    p.stmts[0].nodes = {fake::leaf(3)};
    p.stmts[1].nodes = {fake::leaf(3)};
    p.stmts[2].nodes = {fake::container(124, {call}, "block")};
    Loaded plugin(std::move(p), keys);

    EXPECT_EQ(plugin.report->execute(0), 0);
    // Two orders to note: the argument goes back only after the statement parsed from it is freed,
    // and the container's child only after next_child has used it as its position. The cursor
    // "tables" serves both tables and is released once.
    const Calls thirdStatement = {
        // 1. for_stmt offers statement 3; its type is not 16.
        "s3.get_type()", "s3.for_node()",
        // 2. everyNode opens the container and reaches the call.
        "block.get_kind()", "block.get_subkind()", "block.first_child()", "executeQuery.get_kind()",
        // 3. name, package and class; the first rule matches.
        "executeQuery.get_text()", "executeQuery.get_package()", "executeQuery.get_class()",
        // 4. argument 1 to parse_sql with the ordinal 3.
        "executeQuery.arg_count()", "executeQuery.get_arg(1)", "host.parse_sql(sqlText,3)",
        // 5. the lister logs and reports each table, hands back cursor and root.
        "p1.get_root()", "root.get_kind()", "root.get_subkind()", "root.first_table()", "tables.get_text()",
        "host.write_log(Table:|orders)", "host.report_name(orders,4)", "root.next_table(tables)",
        "tables.get_text()", "host.write_log(Table:|items)", "host.report_name(items,4)",
        "root.next_table(tables)", "root.release(tables)", "p1.release_root(root)",
        // 6. statement freed, argument back; the walk goes on.
        "host.free_stmt(p1)", "executeQuery.release(sqlText)", "block.next_child(executeQuery)",
        "block.release(executeQuery)"};
    const Calls& calls = plugin.host.calls();
    // Cuts off the calls for the first two statements, which this test does not check.
    const auto start = std::find(calls.begin(), calls.end(), "s3.get_type()");
    // Without this stop, a run that never reached statement 3 would be compared as an empty list.
    ASSERT_NE(start, calls.end());
    EXPECT_THAT(Calls(start, calls.end()), ElementsAreArray(thirdStatement));
    EXPECT_THAT(plugin.host.reports(), ElementsAre("orders/4", "items/4"));
    // Just the two table lines: no fallback line and no failure on the way.
    EXPECT_THAT(plugin.host.logMessages(), ElementsAre("Table:", "Table:"));
    EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
}

}  // namespace
