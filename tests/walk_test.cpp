// The walk of a run: modes, readiness, statement ordinals, which
// nodes are opened, the failure lines that climb from a call to execute, and
// nesting far deeper than any thread stack would allow a recursive walk.
// Each case's expected value is the fake host's record of every call made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "tests/support/FakeHost.h"
#include "tests/support/Module.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Calls = std::vector<std::string>;

// "fail" (empty package and class) designates a target that the fake gives as
// null, so its call fails; "sql" parses its first argument. Other names are unknown.
constexpr const char* kWalkConfig =
    "<Functions>"
    "<Key code=\"fail\"><attribute param=\"0\" package=\"\" class=\"\" flag=\"0\"/></Key>"
    "<Key code=\"sql\"><attribute param=\"1\" package=\"\" class=\"\" flag=\"0\"/></Key>"
    "</Functions>";

constexpr std::size_t kCallLimit = 100000;  // far above any shallow case: beyond it, the walk loops

// Overwrites the limit the program came with, so Loaded calls it only when that limit is still 0.
// A program that sets its own, as deepRun does with 7 * kDeep, keeps it.
fake::Program limited(fake::Program program, std::size_t limit = kCallLimit) {
    program.callLimit = limit;
    return program;
}

// The plug-in loaded from its own folder for one case, bound to the case's host.
struct Loaded {
    // The condition reads callLimit before either branch moves the program away. Registration
    // happens in the initializer of `report`, so a plug-in that cannot be loaded throws here and
    // the case never starts.
    explicit Loaded(fake::Program program, const char* config = kWalkConfig)
        : host(program.callLimit != 0 ? std::move(program) : limited(std::move(program))),
          folder(std::string(config)),
          report(folder.regist(host).report) {
        // Drops what registration recorded, so the expected lists start with the first call that
        // execute makes.
        host.clearRecord();
    }
    // Members are initialised in the order they are declared, and `report` is made from both
    // `folder` and `host`. Moving it above either one would register the plug-in with an object
    // that is not yet built.
    fake::FakeHost host;
    fake::PluginFolder folder;
    IReport* report;
};

// Type 0 gives a statement whose nodes are walked. The cases use type 16 for one whose SQL root is
// read instead.
fake::Stmt stmt(std::vector<fake::Node> nodes, int type = 0) {
    fake::Stmt s;
    s.type = type;
    s.nodes = std::move(nodes);
    return s;
}

fake::Program program(std::vector<fake::Stmt> stmts) {
    fake::Program p;
    p.stmts = std::move(stmts);
    return p;
}

// Attaches children to a node that is not a container, so that a case can show they are left
// alone.
fake::Node withChildren(fake::Node node, std::vector<fake::Node> children) {
    node.children = std::move(children);
    return node;
}

// Takes the left side by value, so a chain that begins with kStart appends to a copy and leaves
// the shared constant as it was.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Opens the expected list of a run whose first statement has its nodes walked: the type is asked
// before for_node is called. A run that stops earlier, or whose first statement is of type 16,
// needs its list written out.
const Calls kStart = {"host.is_ready()", "host.for_stmt()", "s1.get_type()", "s1.for_node()"};
// The two lines belong to different levels. The for_node line comes once a statement's nodes are
// done, the for_stmt line once all statements are done, so they are adjacent only when the last
// statement is the one that failed.
const Calls kClimbToExecute = {"host.write_log(for_node fail!|)", "host.write_log(for_stmt fail!|)"};
// The walk reaching a call that is not in the table, and one that fails.
Calls unknownCall(const std::string& name) { return {name + ".get_kind()", name + ".get_text()"}; }
// The first two calls are those of unknownCall. Only a name found in the table leads on to
// package, class and target, and the null target then gives the log line.
Calls failingCall(const std::string& name) {
    return {name + ".get_kind()",  name + ".get_text()",   name + ".get_package()",
            name + ".get_class()", name + ".get_target()", "host.write_log(The parameter is NULL!|)"};
}
// Holds no release, because a container without children gives no cursor to hand back. Cases with
// children add next_child and release themselves.
Calls opening(const std::string& box) { return {box + ".get_kind()", box + ".get_subkind()", box + ".first_child()"}; }

// `calls` is the whole record in order, not a selection, so an extra, missing or swapped host call
// fails the case.
struct WalkCase {
    const char* name;
    // A function rather than a finished program, so that each run of a case builds a fresh one
    // that can be moved into the host.
    std::function<fake::Program()> program;
    int mode;
    int result;
    Calls calls;
};

// With stmtOnly, for_stmt alone hides the failure and the for_node line still appears. Otherwise
// both loops hide it and neither line does. In both cases execute gives 0, although the call
// failed.
fake::Program swallowing(fake::Program p, bool stmtOnly) {
    (stmtOnly ? p.swallowStmtFailures : p.swallowFailures) = true;
    return p;
}

// Two containers around the failing call make the failure climb two levels, which gives one
// everyNode line for each before for_node sees it.
fake::Node failInside124And235() {
    return fake::container(124, {fake::container(235, {fake::call("fail")}, "inner")}, "outer");
}

const std::vector<WalkCase>& walkCases() {
    static const std::vector<WalkCase> cases = {
        {"mode 1 calls nothing", [] { return program({stmt({fake::call("fail")})}); }, 1, 0, {}},
        {"mode -1 calls nothing", [] { return program({stmt({fake::call("fail")})}); }, -1, 0, {}},
        {"mode 235 calls nothing", [] { return program({stmt({fake::call("fail")})}); }, 235, 0, {}},
        {"host not ready",
         [] {
             // The failing call is there as a trap: had the walk gone on, the result would be -1
             // and more calls would be recorded. With ready at 0 the run ends after one call and
             // still gives 0.
             fake::Program p = program({stmt({fake::call("fail")})});
             p.ready = 0;
             return p;
         },
         0, 0, {"host.is_ready()"}},
        {"no statements", [] { return program({}); }, 0, 0, {"host.is_ready()", "host.for_stmt()"}},
        {"SQL statement listed, its nodes never walked",
         [] {
             // The statement carries both a failing node and an SQL root. Result 0 and the absence
             // of s1.for_node() show that type 16 takes the root path only, where table t is
             // logged, reported with category 4, and its cursor and the root are handed back.
             fake::Stmt s = stmt({fake::call("fail")}, 16);
             s.sql = fake::tables({"t"});
             return program({std::move(s)});
         },
         0, 0,
         {"host.is_ready()", "host.for_stmt()", "s1.get_type()", "s1.get_root()", "root.get_kind()",
          "root.get_subkind()", "root.first_table()", "tables.get_text()", "host.write_log(Table:|t)",
          "host.report_name(t,4)", "root.next_table(tables)", "root.release(tables)", "s1.release_root(root)"}},
        {"containers 124 and 235 opened depth-first",
         [] {
             // One cursor moves along the children of a box, so only the last child appears in a
             // release: a, inner and c are passed to next_child, but only c to outer.release. The
             // cursor of inner is handed back before outer moves past inner.
             return program({stmt({fake::container(
                 124, {fake::call("a"), fake::container(235, {fake::call("b")}, "inner"), fake::call("c")},
                 "outer")})});
         },
         0, 0,
         kStart + opening("outer") + unknownCall("a") + Calls{"outer.next_child(a)"} + opening("inner") +
             unknownCall("b") + Calls{"inner.next_child(b)", "inner.release(b)", "outer.next_child(inner)"} +
             unknownCall("c") + Calls{"outer.next_child(c)", "outer.release(c)"}},
        {"other nodes end the descent: kind 7 subkind 246 or 99, kind 3, a call's children",
         [] {
             // Each node hides a failing call, so opening any of them would turn the result to -1.
             // For kind3 the subkind is not even asked, though it is 124, because the kind alone
             // rules it out.
             return program({stmt({withChildren(fake::leaf(7, 246, "tableRoot"), {fake::call("fail")}),
                                   withChildren(fake::leaf(7, 99, "other7"), {fake::call("fail")}),
                                   withChildren(fake::leaf(3, 124, "kind3"), {fake::call("fail")}),
                                   withChildren(fake::call("run"), {fake::call("fail")})})});
         },
         0, 0,
         kStart + Calls{"tableRoot.get_kind()", "tableRoot.get_subkind()", "other7.get_kind()",
                        "other7.get_subkind()", "kind3.get_kind()"} +
             unknownCall("run")},
        {"container without children",
         [] { return program({stmt({fake::container(124, {}, "empty")})}); }, 0, 0, kStart + opening("empty")},
        {"next_child giving 2 ends the children",
         [] {
             // The walk has to stop on 2 as the end of the children without treating it as a
             // failure: b is still released once, no everyNode line is written and the result
             // stays 0.
             fake::Program p = program({stmt({fake::container(235, {fake::call("a"), fake::call("b")}, "box")})});
             p.childEnd = 2;
             return p;
         },
         0, 0,
         kStart + opening("box") + unknownCall("a") + Calls{"box.next_child(a)"} + unknownCall("b") +
             Calls{"box.next_child(b)", "box.release(b)"}},
        {"second of three children fails: third not visited",
         [] {
             // After the failure there is no next_child, so c never appears. The cursor is still
             // handed back, and that comes before the everyNode line.
             return program(
                 {stmt({fake::container(124, {fake::call("a"), fake::call("fail"), fake::call("c")}, "box")})});
         },
         0, -1,
         kStart + opening("box") + unknownCall("a") + Calls{"box.next_child(a)"} + failingCall("fail") +
             Calls{"box.release(fail)", "host.write_log(everyNode fail!|)"} + kClimbToExecute},
        {"call in 235 inside 124 fails: two everyNode lines",
         [] { return program({stmt({failInside124And235()})}); }, 0, -1,
         kStart + opening("outer") + opening("inner") + failingCall("fail") +
             Calls{"inner.release(fail)", "host.write_log(everyNode fail!|)", "outer.release(inner)",
                   "host.write_log(everyNode fail!|)"} +
             kClimbToExecute},
        {"host swallowing failures: no for_node or for_stmt line, result 0",
         [] { return swallowing(program({stmt({failInside124And235()})}), false); }, 0, 0,
         kStart + opening("outer") + opening("inner") + failingCall("fail") +
             Calls{"inner.release(fail)", "host.write_log(everyNode fail!|)", "outer.release(inner)",
                   "host.write_log(everyNode fail!|)"}},
        {"for_stmt alone swallowing: for_node line, no for_stmt line, result 0",
         [] { return swallowing(program({stmt({fake::call("fail")})}), true); }, 0, 0,
         kStart + failingCall("fail") + Calls{"host.write_log(for_node fail!|)"}},
        {"top-level call fails: no everyNode line", [] { return program({stmt({fake::call("fail")})}); }, 0, -1,
         kStart + failingCall("fail") + kClimbToExecute},
        {"later nodes and statements still walked after a failure",
         [] { return program({stmt({fake::call("fail"), fake::call("a")}), stmt({fake::call("b")})}); }, 0, -1,
         kStart + failingCall("fail") + unknownCall("a") +
             Calls{"host.write_log(for_node fail!|)", "s2.get_type()", "s2.for_node()"} + unknownCall("b") +
             Calls{"host.write_log(for_stmt fail!|)"}},
    };
    return cases;
}

// Every case gets its own host and its own copy of the module, so no state passes from one to the
// next. The checks are EXPECT, so one failing case does not hide the others.
TEST(Walk, Cases) {
    for (const WalkCase& c : walkCases()) {
        SCOPED_TRACE(c.name);
        Loaded plugin(c.program());
        EXPECT_EQ(plugin.report->execute(c.mode), c.result);
        EXPECT_THAT(plugin.host.calls(), ElementsAreArray(c.calls));
        EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
    }
}

TEST(Walk, LinesComeFromVORKSqlWithTheirLines) {
    Loaded plugin(program({stmt({failInside124And235()})}));
    EXPECT_EQ(plugin.report->execute(0), -1);
    const std::vector<fake::LogLine>& logs = plugin.host.logs();
    // Five lines: one for the null parameter, two from the containers, then for_node and for_stmt.
    // This is an ASSERT because the checks below index into the list.
    ASSERT_EQ(logs.size(), 5u);
    EXPECT_EQ(logs[0].file, "sql/VORKFunc");
    for (std::size_t i = 1; i < logs.size(); ++i) {
        EXPECT_EQ(logs[i].file, "sql/VORKSql") << logs[i].message;
        EXPECT_EQ(logs[i].detail, "") << logs[i].message;
        EXPECT_GT(logs[i].line, 0) << logs[i].message;
    }
    EXPECT_EQ(logs[1].line, logs[2].line);  // both "everyNode fail!" lines come from one statement
    EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
}

// Statement ordinals, seen through the ordinal that parse_sql receives.
Calls parseCalls(const fake::FakeHost& host) {
    Calls parsed;
    for (const std::string& call : host.calls()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (call.rfind("host.parse_sql(", 0) == 0) parsed.push_back(call);
    }
    return parsed;
}

// The middle statement has the same sql node as its neighbours, but type 16 keeps it from being
// walked. Its own table is u, so the reports tell the two paths apart, and a parse of its node
// would show up as ordinal 2.
fake::Program threeStatementsSecondSql() {
    fake::Node sql = fake::call("sql");
    sql.args = {fake::arg("a", fake::tables({"t"}))};
    fake::Stmt typed = stmt({sql}, 16);
    typed.sql = fake::tables({"u"});
    return program({stmt({sql}), std::move(typed), stmt({sql})});
}

TEST(Walk, OrdinalsCountEveryStatementAndRestartEachRun) {
    Loaded plugin(threeStatementsSecondSql());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_EQ(plugin.report->execute(0), 0);
        EXPECT_THAT(parseCalls(plugin.host), ElementsAre("host.parse_sql(a,1)", "host.parse_sql(a,3)"));
        // The SQL statement is listed, never walked.
        EXPECT_THAT(plugin.host.calls(), ::testing::Not(::testing::Contains("s2.for_node()")));
        // The middle report comes from the SQL root of statement 2, which shows that it was
        // handled in its place even though it leaves a gap in the parse ordinals.
        EXPECT_THAT(plugin.host.reports(), ElementsAre("t/4", "u/4", "t/4"));
        EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
        // Without this the second pass would see the calls and reports of both runs and fail on
        // the doubled lists.
        plugin.host.clearRecord();
    }
    // A mode that does nothing between runs leaves the numbering alone.
    EXPECT_EQ(plugin.report->execute(1), 0);
    EXPECT_EQ(plugin.report->execute(0), 0);
    EXPECT_THAT(parseCalls(plugin.host), ElementsAre("host.parse_sql(a,1)", "host.parse_sql(a,3)"));
    EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
}

// Two rounds give six statements numbered 1 to 6, with the SQL ones at 2 and 5, so the parses
// carry 1, 3, 4 and 6. Numbering that restarted with each round would give 1, 3, 1, 3.
TEST(Walk, OrdinalsRunOnAcrossEveryStatementOfOneRun) {
    fake::Program p = threeStatementsSecondSql();
    p.rounds = 2;  // the host offers the three statements twice in one run
    Loaded plugin(std::move(p));
    EXPECT_EQ(plugin.report->execute(0), 0);
    EXPECT_THAT(parseCalls(plugin.host), ElementsAre("host.parse_sql(a,1)", "host.parse_sql(a,3)",
                                                     "host.parse_sql(a,4)", "host.parse_sql(a,6)"));
    EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
}

// ---- Depth ----------------------------------------------------------------

constexpr std::size_t kDeep = 1000000;

// The calls of the recursive description for `depth` containers around one
// call, generated without recursion, as a digest and a count.
struct Expected {
    // Stands for the text of all calls, so that two runs of millions of calls can be compared
    // without storing either.
    std::uint64_t digest;
    std::size_t count;
};

// Writes the way in from level 1 to `depth`, then the innermost call, then the way out from
// `depth` back to 1. Each level adds three calls going in and two coming out, so success gives 5 *
// depth + 6 calls and failure 5 * depth + 12; at depth 3 that is 21 and 27.
Expected deepWalk(std::size_t depth, const Calls& innermost, const std::string& innermostName, bool failing) {
    fake::CallDigest digest;
    std::size_t count = 0;
    const auto add = [&](const std::string& call) {
        digest.add(call);
        ++count;
    };
    for (const std::string& call : kStart) add(call);
    for (std::size_t level = 1; level <= depth; ++level) {
        for (const std::string& call : opening("level" + std::to_string(level))) add(call);
    }
    for (const std::string& call : innermost) add(call);
    // Counting down an unsigned level is fine here because the loop ends when it reaches 0, before
    // it could wrap. Depth 0 skips the loop.
    for (std::size_t level = depth; level >= 1; --level) {
        const std::string box = "level" + std::to_string(level);
        // The cursor a box holds on the way out is the next container, or the innermost call for
        // the deepest box. At depth 3, level3 releases the call and level2 releases level3.
        const std::string child = level == depth ? innermostName : "level" + std::to_string(level + 1);
        if (failing) {
            add(box + ".release(" + child + ")");
            add("host.write_log(everyNode fail!|)");
        } else {
            add(box + ".next_child(" + child + ")");
            add(box + ".release(" + child + ")");
        }
    }
    if (failing) {
        for (const std::string& call : kClimbToExecute) add(call);
    }
    return {digest.value(), count};
}

// Holds copies of what the host counted, since the host and the plug-in are gone once deepRun
// returns.
struct DeepOutcome {
    int result = 0;
    std::uint64_t digest = 0;
    std::size_t calls = 0;
    std::size_t everyNodeLines = 0;
    std::size_t lines = 0;
    std::vector<std::string> ledgerErrors;
};

// One run over `depth` containers around a call, with the record off; `onThread`
// runs execute and receives the outcome's fields.
DeepOutcome deepRun(const std::string& callName, const std::function<void(const std::function<void()>&)>& onThread) {
    fake::Program p;
    // Only the digest and the counters are kept, so the checks on a deep run cannot use calls().
    p.record = false;
    p.callLimit = 7 * kDeep;  // the walk makes about 6 calls a level
    p.stmts.push_back(stmt({}));
    // The nested node is pushed as a temporary and can be moved. A braced list, as in stmt({...}),
    // would copy its elements, here a million levels of nodes.
    p.stmts[0].nodes.push_back(fake::nested(kDeep, fake::call(callName)));
    Loaded plugin(std::move(p));
    DeepOutcome outcome;
    // The count is taken before and after, so that only the calls made by execute are compared
    // with the expectation.
    const std::size_t before = plugin.host.callCount();
    // The body refers to locals of this function, and the lines below read the host without a
    // lock. onThread must therefore not return before the body has finished.
    onThread([&] { outcome.result = plugin.report->execute(0); });
    outcome.digest = plugin.host.callDigest();
    outcome.calls = plugin.host.callCount() - before;
    outcome.everyNodeLines = plugin.host.logCount("everyNode fail!");
    outcome.lines = outcome.everyNodeLines + plugin.host.logCount("The parameter is NULL!") +
                    plugin.host.logCount("for_node fail!") + plugin.host.logCount("for_stmt fail!");
    outcome.ledgerErrors = plugin.host.ledgerErrors();
    return outcome;
}

void onThisThread(const std::function<void()>& body) { body(); }

#if defined(_WIN32)
DWORD WINAPI threadMain(LPVOID body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}
#else
void* threadMain(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}
#endif

// Runs `body` on a new thread whose stack is 1 MiB, the default of a 32-bit
// Windows thread, and waits for it.
void onOneMebibyteStack(const std::function<void()>& body) {
    constexpr std::size_t kStack = 1u << 20;
    // A thread parameter is a plain void*, so const is cast away here and put back in threadMain;
    // the function object is not changed.
    void* param = const_cast<std::function<void()>*>(&body);
#if defined(_WIN32)
    // Without the reservation flag the size would set only the memory committed at the start, and
    // the reserved stack would come from the program's own default.
    HANDLE thread = CreateThread(nullptr, kStack, threadMain, param, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_attr_t attributes;
    // The ASSERT macros leave the function with a bare return, which is why it gives void. If the
    // thread cannot be made, the body never runs and the outcome keeps its zeros, which the later
    // checks on the call count reject.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kStack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, threadMain, param), 0);
    // The join keeps `body`, which belongs to the caller, alive for as long as the thread uses it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
#endif
}

void expectDeepSuccess(const DeepOutcome& outcome) {
    const Expected expected = deepWalk(kDeep, unknownCall("run"), "run", false);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.calls, expected.count);
    EXPECT_EQ(outcome.digest, expected.digest);
    EXPECT_EQ(outcome.lines, 0u);
    EXPECT_THAT(outcome.ledgerErrors, IsEmpty());
}

// One everyNode line for each container, plus three single lines: the null parameter, for_node and
// for_stmt.
void expectDeepFailure(const DeepOutcome& outcome) {
    const Expected expected = deepWalk(kDeep, failingCall("fail"), "fail", true);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.calls, expected.count);
    EXPECT_EQ(outcome.digest, expected.digest);
    EXPECT_EQ(outcome.everyNodeLines, kDeep);
    EXPECT_EQ(outcome.lines, kDeep + 3);
    EXPECT_THAT(outcome.ledgerErrors, IsEmpty());
}

TEST(WalkDepth, GeneratedExpectationMatchesTheRecordWhenShallow) {
    // The generator of the deep expectations, checked against a recorded run.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        const std::string name = failing ? "fail" : "run";
        fake::Program p = program({stmt({})});
        p.stmts[0].nodes.push_back(fake::nested(3, fake::call(name)));
        Loaded plugin(std::move(p));
        plugin.report->execute(0);
        const Expected expected = deepWalk(3, failing ? failingCall(name) : unknownCall(name), name, failing);
        fake::CallDigest recorded;
        // Rebuilds the digest from the recorded text, so the generator is checked against the
        // calls themselves as well as against the digest the host kept while running, which is all
        // a deep run has.
        for (const std::string& call : plugin.host.calls()) recorded.add(call);
        EXPECT_EQ(plugin.host.calls().size(), expected.count);
        EXPECT_EQ(recorded.value(), expected.digest);
        EXPECT_EQ(plugin.host.callDigest(), expected.digest);
        EXPECT_THAT(plugin.host.calls(), ::testing::Contains("level2.first_child()"));
        EXPECT_THAT(plugin.host.ledgerErrors(), IsEmpty());
    }
}

TEST(WalkDepth, MillionNestedContainers) { expectDeepSuccess(deepRun("run", onThisThread)); }

TEST(WalkDepth, MillionNestedContainersFailing) { expectDeepFailure(deepRun("fail", onThisThread)); }

// The stack of a 32-bit Windows thread holds no recursion a million deep.
TEST(WalkDepth, MillionNestedContainersOnOneMebibyteStack) { expectDeepSuccess(deepRun("run", onOneMebibyteStack)); }

TEST(WalkDepth, MillionNestedContainersFailingOnOneMebibyteStack) {
    expectDeepFailure(deepRun("fail", onOneMebibyteStack));
}

// ---- The fake host's ledger catches wrong hand-backs -----------------------

struct Misuse {
    const char* name;
    std::function<void(IHost&, IStmt&, INode&)> onTopNode;  // what a faulty plug-in does
    // Part of the expected message. It only has to occur in one of the errors, so a misuse may
    // cause others too.
    const char* error;
};

// Calls the fake host directly, with no plug-in, and plays one faulty sequence per case. The top
// node is always outer, whose only child is inner, whose only child is x.
TEST(FakeHostLedger, ReportsWrongHandBacks) {
    const std::vector<Misuse> cases = {
        {"cursor handed back twice",
         [](IHost&, IStmt&, INode& box) {
             INode* cursor = box.first_child();
             box.release(cursor);
             box.release(cursor);
         },
         "handed back twice"},
        {"grandchild cursor handed back through the grandparent",
         [](IHost&, IStmt&, INode& box) {
             // Here `cursor` is inner and `inner` is x. x was given out by inner, so handing it to
             // outer is the mistake.
             INode* cursor = box.first_child();
             INode* inner = cursor->first_child();
             box.release(inner);
             box.release(cursor);
         },
         "did not give it out"},
        {"cursor never handed back", [](IHost&, IStmt&, INode& box) { box.first_child(); }, "never handed back"},
        {"cursor used after its hand-back",
         [](IHost&, IStmt&, INode& box) {
             INode* cursor = box.first_child();
             box.release(cursor);
             cursor->get_kind();
         },
         "after its hand-back"},
        {"program statement freed through free_stmt", [](IHost& host, IStmt& s, INode&) { host.free_stmt(&s); },
         "never handed out"},
        {"root handed back through a node",
         [](IHost&, IStmt& s, INode& box) { box.release(s.get_root()); }, "did not give it out"},
        {"next_child with a cursor of another node",
         [](IHost&, IStmt&, INode& box) {
             INode* cursor = box.first_child();
             INode* inner = cursor->first_child();
             box.next_child(inner);
             // The wrong next_child is the only mistake meant here, so both cursors then go back
             // to the nodes that gave them out, the deeper one first.
             cursor->release(inner);
             box.release(cursor);
         },
         "not a child cursor of this node"},
        {"cursor advanced again after next_child said nothing is left",
         [](IHost&, IStmt&, INode& box) {
             INode* cursor = box.first_child();
             // outer has a single child, so this first call already reaches the end, and the next
             // one is the mistake.
             box.next_child(cursor);
             box.next_child(cursor);
             box.release(cursor);
         },
         "advanced past its end"},
        {"cursor read after next_child said nothing is left",
         [](IHost&, IStmt&, INode& box) {
             INode* cursor = box.first_child();
             box.next_child(cursor);
             cursor->get_kind();
             box.release(cursor);
         },
         "after its end"},
    };
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Program p = program({stmt({fake::container(124, {fake::container(235, {fake::call("x")}, "inner")},
                                                         "outer")})});
        // The statement is of type 0, but the case that calls get_root needs a root to be given.
        p.stmts[0].sql = fake::tables({"t"});
        fake::FakeHost host(std::move(p));
        host.for_stmt([&](IStmt* s) {
            return s->for_node([&](INode* top) {
                c.onTopNode(host, *s, *top);
                return 0;
            });
        });
        EXPECT_THAT(host.ledgerErrors(), ::testing::Contains(HasSubstr(c.error)));
    }
}

// The counterpart of the misuse cases: a cursor that has reached its end must still be released,
// through the node that gave it out, and doing so leaves no error.
TEST(FakeHostLedger, CleanUseLeavesNoErrors) {
    fake::FakeHost host(program({stmt({fake::container(124, {fake::call("x")}, "box")})}));
    host.for_stmt([&](IStmt* s) {
        return s->for_node([&](INode* box) {
            INode* cursor = box->first_child();
            box->next_child(cursor);
            box->release(cursor);
            return 0;
        });
    });
    EXPECT_THAT(host.ledgerErrors(), IsEmpty());
}

}  // namespace
