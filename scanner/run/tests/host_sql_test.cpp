// The reference host's side of SQL: each report_name paired with the table
// that the cursor has just served (its access, the argument's line, the
// grammar), and SQL that no grammar reads recorded once with its reason.
// The test plays the plug-in's part in the order in which the plug-in lists
// tables: get_text on the cursor, write_log, report_name, next_table.
#include <gtest/gtest.h>

#include <string>

#include "scanner/model/ProgramModel.h"
#include "scanner/run/ReferenceHost.h"

namespace {

// Statement 1: a call whose argument is SQL (given a line and column below),
// and a second call on the same line whose SQL no grammar reads; statement
// 2: SQL of its own (type 16).
const char* const kModel = R"({"version": 1, "statements": [
  {"type": 1, "file": "src/Repo.java", "line": 10, "nodes": [
    {"kind": 14, "text": "prepareStatement", "arguments": [{"kind": 2, "text": "ARGUMENT"}]},
    {"kind": 14, "text": "prepareStatement", "arguments": [{"kind": 2, "text": "EXEC two"}]}]},
  {"type": 16, "file": "db/schema.sql", "line": 3, "sql": "STATEMENT"}]})";

// Lists the tables of `statement` as the plug-in does; `rename` makes the
// plug-in report another name than the one it read.
void listTables(scanner::ReferenceHost& h, IStmt* statement, bool rename = false) {
    INode* root = statement->get_root();
    // The host gives no root for SQL that no grammar reads, and then nothing is on loan to
    // release.
    if (root == nullptr) return;
    // A statement can be read and still list no table, as when its only table is a name built at
    // run time, which the host takes out.
    if (INode* cursor = root->first_table()) {
        do {
            // This read must come before report_name: it marks the table as served, and
            // report_name uses that mark up. The string keeps the name valid for both calls below.
            const std::string name = cursor->get_text();
            h.write_log("Table:", name.c_str(), "test", 1);
            // The host compares the reported name with the served one. "a_x" is not "a", so such a
            // report keeps its defaults: unknown access, line and column 0, no grammar. The
            // temporary string lives until the call returns.
            h.report_name(rename ? (name + "_x").c_str() : name.c_str(), 4);
        } while (root->next_table(cursor) == 0);
        // Each loan goes back to the object that gave it, the cursor to the root and the root to
        // the statement. A loan still out would show up in faults(), which the tests expect to be
        // empty.
        root->release(cursor);
    }
    statement->release_root(root);
}

// Copies of what a run left behind, since the host and its model are local to run().
struct HostRun {
    scanner::RunRecord record;
    std::vector<std::string> faults;
};

// Runs the two-statement model once, with `argument` as the first call's SQL and `statement` as
// the SQL of statement 2. `rootAsks` is how many times the root of statement 2 is asked for and
// listed.
HostRun run(const std::string& argument, const std::string& statement, bool rename = false, int rootAsks = 1) {
    std::string json = kModel;
    // The texts go into the JSON as they are, so a quote or backslash in them must already be
    // escaped. The search heeds case, so "arguments" and "prepareStatement" do not match the
    // placeholders.
    json.replace(json.find("ARGUMENT"), 8, argument);
    json.replace(json.find("STATEMENT"), 9, statement);
    scanner::ProgramModel model;
    std::string error;
    EXPECT_TRUE(scanner::parseModel(json, "test", model, error)) << error;
    // Both calls' arguments get the same place, 12:31, so only their texts can tell them apart
    // when the host decides what it has already told. Statement 2 has no such node and is reported
    // at 0:0.
    for (scanner::ModelNode& node : model.nodes) {
        if (node.kind == 2) {
            node.line = 12;
            node.column = 31;
        }
    }
    // The host keeps a reference to the model, so the model is declared first and has its places
    // set before the walk.
    scanner::ReferenceHost h(model);
    // Only the printed lines are dropped; the record still counts them.
    h.setLog(nullptr);
    h.for_stmt([&](IStmt* s) {
        if (s->get_type() == scanner::kSqlStatementType) {
            for (int i = 0; i < rootAsks; ++i) listTables(h, s, rename);
            return 0;
        }
        return s->for_node([&](INode* call) {
            // Arguments count from 1, and each call in the model has just one.
            INode* arg = call->get_arg(1);
            // The 1 is the ordinal of the statement being walked, the model's first; another
            // number would be recorded as a fault. "EXEC two" gives null here, so there is no
            // statement to free, but the argument is released all the same.
            if (IStmt* parsed = h.parse_sql(arg, 1)) {
                listTables(h, parsed, rename);
                h.free_stmt(parsed);
            }
            call->release(arg);
            return 0;
        });
    });
    // Read after the walk, so that a loan never handed back counts as a fault.
    return HostRun{h.record(), h.faults()};
}

// "name:access:line:column:grammar ..." as the record holds them.
std::string reported(const scanner::RunRecord& r) {
    std::string out;
    for (const scanner::TableReport& t : r.tables) {
        // An unknown access and a missing grammar print as nothing, so a report paired with no
        // table reads "a_x::0:0:".
        out += (out.empty() ? "" : " ") + r.names[t.name] + ":" + scanner::accessName(t.access) + ":" +
               std::to_string(t.line) + ":" + std::to_string(t.column) + ":" + scanner::grammarName(t.grammar);
    }
    return out;
}

// Covers the three outcomes of pairing: tables read by the PostgreSQL grammar, tables that only
// the tolerant one reads, and a reported name that differs from the served one. A table without a
// known argument place shows 0:0.
TEST(HostSql, ReportsArePairedWithTheTableJustServed) {
    const struct {
        const char* name;
        std::string argument, statement;
        bool rename;
        const char* reported;
    } cases[] = {
        {"call and statement", "INSERT INTO a SELECT * FROM b", "DROP TABLE c",
         false, "a:write:12:31:postgresql b:read:12:31:postgresql c:ddl:0:0:postgresql"},
        {"tolerant grammar", "DELETE x FROM a x JOIN b ON b.id = x.id", "SELECT * FROM [c] WITH (NOLOCK)",
         false, "a:write:12:31:tolerant b:read:12:31:tolerant c:read:0:0:tolerant"},
        {"a name the cursor did not serve has no access", "SELECT * FROM a", "SELECT * FROM c",
         true, "a_x::0:0: c_x::0:0:"},
    };
    for (const auto& c : cases) {
        const HostRun r = run(c.argument, c.statement, c.rename);
        EXPECT_EQ(reported(r.record), c.reported) << c.name;
        EXPECT_TRUE(r.faults.empty()) << c.name;
        // One reading for the first call's argument and one for statement 2, in the order of the
        // walk. The renamed case has both too, since a reading is recorded whatever the plug-in
        // reports afterwards.
        ASSERT_EQ(r.record.parsed.size(), 2u) << c.name;
        // The model's fixed second call, "EXEC two", is the one unread text in every case.
        ASSERT_EQ(r.record.unparsed.size(), 1u) << c.name;
        EXPECT_EQ(r.record.unparsed[0].text, "EXEC two") << c.name;
        EXPECT_EQ(r.record.parsed[0].line, 12) << c.name;
        EXPECT_EQ(r.record.parsed[1].statement, 2u) << c.name;
    }
}

TEST(HostSql, UnreadSqlIsRecordedOnceWithItsLineReasonAndFirstCharacters) {
    // A long text with a multi-byte character across the cut.
    std::string longText = "SELEC " + std::string(193, 'x') + "\u00e9\u00e9 tail";
    // The 2 makes the plug-in's part ask for the root of statement 2 twice.
    const HostRun r = run(longText, "EXEC foo", false, 2);
    // Two texts of one line are both told; a root asked for twice is told once.
    ASSERT_EQ(r.record.unparsed.size(), 3u);
    EXPECT_EQ(r.record.unparsed[1].text, "EXEC two");
    const scanner::UnparsedSql& call = r.record.unparsed[0];
    EXPECT_EQ(call.statement, 1u);
    EXPECT_EQ(call.line, 12);
    // "SELEC " and 193 x make 199 characters, so the first é is the 200th and stays whole, while
    // the second é and the tail are cut. The kept text is 201 bytes long, since the limit counts
    // characters.
    EXPECT_EQ(call.text, "SELEC " + std::string(193, 'x') + "\u00e9");
    // Finding the text at position 0 checks only the start of the reason, which leaves the
    // tolerant grammar's own message open.
    EXPECT_EQ(call.reason.rfind("postgresql: syntax error at or near \"SELEC\"; tolerant: ", 0), 0u) << call.reason;
    const scanner::UnparsedSql& statement = r.record.unparsed[2];
    EXPECT_EQ(statement.statement, 2u);
    // 0 stands for the statement's own line, which is 3 in the model.
    EXPECT_EQ(statement.line, 0);
    EXPECT_EQ(statement.text, "EXEC foo");
    // No text was read, so there was no table to list and no reading to record.
    EXPECT_TRUE(r.record.tables.empty());
    EXPECT_TRUE(r.record.parsed.empty());
    EXPECT_TRUE(r.faults.empty());
}

// "kind:text ..." of the misses the record holds.
std::string misses(const scanner::RunRecord& r) {
    std::string out;
    // The bar keeps misses apart, since their texts hold spaces themselves.
    for (const scanner::SqlMiss& m : r.misses)
        out += (out.empty() ? "" : " | ") + std::string(scanner::missName(m.kind)) + ": " + m.text;
    return out;
}

// Every text an argument or an SQL statement may hold is read; one that holds
// no known text is a miss and never reaches a grammar; a hole where a table's
// name stands is a miss of its own, and the text's other tables are kept.
TEST(HostSql, EveryAlternativeIsReadAndMissesAreToldApart) {
    // With "SELEC " this is 206 characters long, so the 1 or 2 appended below falls after the 200
    // that are shown. Both alternatives then have the same shown text and are told once.
    const std::string alike = "SELEC " + std::string(scanner::kShownCharacters, 'x');
    const std::string kAlikeUnread = R"("text": ")" + alike + R"(1", "alternatives": [")" + alike + R"(1", ")" +
                                     alike + R"(2"])";
    // The fields are plain pointers, and one points into kAlikeUnread, which must therefore
    // outlive the table.
    const struct {
        const char* name;
        const char* argument;   // the argument node's fields
        const char* statement;  // the SQL statement's fields
        const char* reported;
        const char* misses;
        std::size_t unparsed;
    } cases[] = {
        {"alternatives of a call and of a statement",
         R"("text": "SELECT * FROM a", "alternatives": ["SELECT * FROM a", "UPDATE b SET x = 1", "SELECT * FROM a"])",
         R"("sql": "DELETE FROM c", "alternatives": ["DELETE FROM c", "DELETE FROM d"])",
         "a:read:12:31:postgresql b:write:12:31:postgresql c:write:0:0:postgresql d:write:0:0:postgresql", "", 0},
        {"an alternative that no grammar reads is told; the others still count",
         R"("text": "SELECT * FROM a", "alternatives": ["SELECT * FROM a", "SELEC nothing"])",
         R"("sql": "DROP TABLE c")", "a:read:12:31:postgresql c:ddl:0:0:postgresql", "", 1},
        {"no known text is a miss, not unparsed SQL",
         R"("text": "sql", "unknownText": true)", R"("sql": "DROP TABLE c")", "c:ddl:0:0:postgresql",
         "not a known text: sql", 0},
        {"a table name built at run time keeps the other tables",
         R"("text": "SELECT * FROM ? JOIN orders o ON o.id = ?")", R"("sql": "DROP TABLE c")",
         "orders:read:12:31:postgresql c:ddl:0:0:postgresql",
         "a table name built at run time: SELECT * FROM ? JOIN orders o ON o.id = ?", 0},
        {"alternatives that all leave the table to run time are one miss",
         R"("text": "SELECT * FROM ? WHERE a = 1", "alternatives": ["SELECT * FROM ? WHERE a = 1", "SELECT * FROM ? WHERE b = 2"])",
         R"("sql": "DROP TABLE c")", "c:ddl:0:0:postgresql", "a table name built at run time: SELECT * FROM ? WHERE a = 1", 0},
        {"a hole glued to a name makes it one built at run time, whatever the grammar makes of it",
         R"("text": "DELETE FROM books_?_link WHERE book = ?")", R"("sql": "DROP TABLE c")",
         "c:ddl:0:0:postgresql", "a table name built at run time: DELETE FROM books_?_link WHERE book = ?", 0},
        {"a name that MyBatis splices in is one too",
         R"("text": "DELETE FROM ${archiveTable} WHERE created_at < ?")", R"("sql": "DROP TABLE c")",
         "c:ddl:0:0:postgresql", "a table name built at run time: DELETE FROM ${archiveTable} WHERE created_at < ?", 0},
        {"a hole where the statement names its table first is one built at run time, though the rest does not read",
         R"x("text": "CREATE TABLE IF NOT EXISTS ? (?, )")x", R"("sql": "DROP TABLE c")", "c:ddl:0:0:postgresql",
         "a table name built at run time: CREATE TABLE IF NOT EXISTS ? (?, )", 0},
        {"a hole that stands for a whole query in FROM keeps the other tables",
         R"x("text": "SELECT * FROM ( ? ) sub JOIN orders o ON o.id = sub.id")x", R"("sql": "DROP TABLE c")",
         "orders:read:12:31:postgresql c:ddl:0:0:postgresql",
         "a table name built at run time: SELECT * FROM ( ? ) sub JOIN orders o ON o.id = sub.id", 0},
        {"a hole elsewhere in a text that does not read stays unparsed",
         R"("text": "UPDATE t SET ? ? ?")", R"("sql": "DROP TABLE c")", "c:ddl:0:0:postgresql", "", 1},
        {"a placeholder in a text that does not parse for other reasons stays unparsed",
         R"("text": "SELEC x WHERE id = ?")", R"("sql": "DROP TABLE c")", "c:ddl:0:0:postgresql", "", 1},
        {"unread alternatives that differ only past what is shown are told once",
         kAlikeUnread.c_str(), R"("sql": "DROP TABLE c")", "c:ddl:0:0:postgresql", "", 1},
        {"unread alternatives that differ within what is shown are told apart",
         R"("text": "SELEC a", "alternatives": ["SELEC a", "SELEC b"])", R"("sql": "DROP TABLE c")",
         "c:ddl:0:0:postgresql", "", 2},
    };
    for (const auto& c : cases) {
        // Here the argument's line and column stand in the JSON itself, and each case gets a fresh
        // model and host, so nothing told in one case silences another.
        const std::string json = std::string(R"({"version": 1, "statements": [
          {"type": 1, "file": "src/Repo.java", "line": 10, "nodes": [
            {"kind": 14, "text": "prepareStatement", "arguments": [{"kind": 2, "line": 12, "column": 31, )") +
                                 c.argument + R"(}]}]},
          {"type": 16, "file": "db/schema.sql", "line": 3, )" + c.statement + "}]}";
        scanner::ProgramModel model;
        std::string error;
        // A model that does not parse ends the whole test, not just its case.
        ASSERT_TRUE(scanner::parseModel(json, "test", model, error)) << error;
        scanner::ReferenceHost h(model);
        h.setLog(nullptr);
        h.for_stmt([&](IStmt* s) {
            if (s->get_type() == scanner::kSqlStatementType) {
                listTables(h, s);
                return 0;
            }
            return s->for_node([&](INode* call) {
                INode* arg = call->get_arg(1);
                // Null when none of the argument's texts could be read, as for unknown text or
                // "UPDATE t SET ? ? ?". "SELECT * FROM ? JOIN orders ..." still gives a statement,
                // which lists orders alone.
                if (IStmt* parsed = h.parse_sql(arg, 1)) {
                    listTables(h, parsed);
                    h.free_stmt(parsed);
                }
                call->release(arg);
                return 0;
            });
        });
        // A table named again with the same access is not repeated: in the first case two
        // alternatives read a, yet it is reported once, followed by b from the UPDATE.
        EXPECT_EQ(reported(h.record()), c.reported) << c.name;
        // Alternatives of one argument share a single run-time miss, which carries the first such
        // text, hence "WHERE a = 1" and not "WHERE b = 2".
        EXPECT_EQ(misses(h.record()), c.misses) << c.name;
        // A run-time name and an unread text exclude each other for one text. "UPDATE t SET ? ? ?"
        // counts here because its table is the known t and the rest does not parse even with names
        // in place of the holes.
        EXPECT_EQ(h.record().unparsed.size(), c.unparsed) << c.name;
        EXPECT_TRUE(h.faults().empty()) << c.name;
    }
}

}  // namespace
