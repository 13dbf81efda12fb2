// Table extraction with the PostgreSQL grammar: source order, schemas as
// written, common table expressions left out only where they are in scope.
#include <gtest/gtest.h>

#include "tools/host/sql/Placeholders.h"
#include "tools/host/sql/SqlTables.h"

namespace {

using Tables = std::vector<std::string>;

// One SQL text and the exact list expected from it; the name only labels a failure.
struct Case {
    const char* name;
    const char* sql;
    Tables tables;
};

// The vectors are compared whole, so order and repeats count. The recursive case expects "nodes"
// twice, once from each branch of the UNION, while the reference to "tree" is left out. In "WITH
// users AS (SELECT * FROM users) SELECT * FROM users" the one entry comes from inside the body,
// where the name is not yet in scope; the outer reference is the common table expression.
const Case kCases[] = {
    {"single table", "SELECT * FROM orders", {"orders"}},
    {"join in source order", "SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id LEFT JOIN items i USING (id)",
     {"orders", "customers", "items"}},
    {"comma join", "SELECT 1 FROM b, a", {"b", "a"}},
    {"subqueries in from and where",
     "SELECT * FROM (SELECT id FROM inner_t) x WHERE id IN (SELECT id FROM other) AND EXISTS (SELECT 1 FROM third)",
     {"inner_t", "other", "third"}},
    {"scalar subquery in select list before from", "SELECT (SELECT max(id) FROM m), * FROM t", {"m", "t"}},
    {"same table twice is two references", "SELECT * FROM t a JOIN t b ON a.id = b.id", {"t", "t"}},
    {"schema and catalog as written", "SELECT * FROM public.users, db.sales.orders", {"public.users", "db.sales.orders"}},
    {"unquoted names fold, quoted keep case", "SELECT * FROM Orders, \"Order Items\"", {"orders", "Order Items"}},
    {"union", "SELECT id FROM a UNION ALL SELECT id FROM b", {"a", "b"}},
    {"cte left out", "WITH recent AS (SELECT * FROM orders) SELECT * FROM recent JOIN customers ON true",
     {"orders", "customers"}},
    {"cte body reading a table of its own name",
     "WITH users AS (SELECT * FROM users) SELECT * FROM users", {"users"}},
    {"schema-qualified name is never a cte", "WITH users AS (SELECT 1) SELECT * FROM users, public.users",
     {"public.users"}},
    {"later cte sees an earlier one", "WITH a AS (SELECT * FROM t), b AS (SELECT * FROM a) SELECT * FROM b", {"t"}},
    {"earlier cte does not see a later one", "WITH a AS (SELECT * FROM b), b AS (SELECT 1) SELECT * FROM a", {"b"}},
    {"recursive cte sees itself",
     "WITH RECURSIVE tree AS (SELECT id FROM nodes UNION ALL SELECT n.id FROM nodes n JOIN tree ON n.parent = tree.id) "
     "SELECT * FROM tree",
     {"nodes", "nodes"}},
    {"cte scope ends with its statement", "SELECT * FROM (WITH x AS (SELECT 1) SELECT * FROM x) s, x", {"x"}},
    {"insert target and source", "INSERT INTO audit.log (id) SELECT id FROM orders", {"audit.log", "orders"}},
    {"insert target named like a cte is the table",
     "WITH t AS (SELECT 1 AS id) INSERT INTO t SELECT id FROM t", {"t"}},
    {"update with from", "UPDATE stock s SET n = n - 1 FROM orders o WHERE o.sku = s.sku", {"stock", "orders"}},
    {"delete with using", "DELETE FROM carts USING users WHERE carts.uid = users.id", {"carts", "users"}},
    {"ddl names", "CREATE VIEW reporting.v AS SELECT * FROM orders", {"reporting.v", "orders"}},
    {"several statements", "SELECT * FROM a; DELETE FROM b", {"a", "b"}},
    {"no tables", "SELECT 1 + 1", {}},
    {"jdbc placeholders", "SELECT * FROM t WHERE a = ? AND b = ?", {"t"}},
    {"named and python placeholders", "UPDATE t SET a = :a, b = %s, c = %(c)s WHERE d = x::int", {"t"}},
};

// sqlTables does not say which grammar read the text, so a case passes here with either one.
TEST(SqlTables, ListsReferencesInSourceOrder) {
    for (const Case& c : kCases) {
        const auto tables = host::sqlTables(c.sql);
        // An assertion rather than an expectation, because the next line dereferences the
        // optional. The first text that does not parse therefore ends the loop, whereas a wrong
        // list lets the later cases run.
        ASSERT_TRUE(tables.has_value()) << c.name;
        EXPECT_EQ(*tables, c.tables) << c.name;
    }
}

// Null needs both readers to refuse the text, so each sample must be one that the tolerant reader
// rejects too.
TEST(SqlTables, UnparsableTextGivesNullWithTheParsersMessage) {
    for (const char* sql : {"SELEC * FROM t", "conn -> conn.createStatement()", "SELECT * FROM", "'unclosed"}) {
        // Declared inside the loop so that each text starts with an empty message and cannot pass
        // on the one left by the text before.
        std::string error;
        EXPECT_FALSE(host::sqlTables(sql, &error).has_value()) << sql;
        EXPECT_FALSE(error.empty()) << sql;
    }
}

// Calls numberPlaceholders directly with its default style, which gives the $n form. Numbers start
// at 1 and count only the placeholders replaced: in the fourth case the marks in the string, the
// quoted name and the comment take no number, so the one after the line break becomes $1. In the
// last case the doubled quote does not end the string, and the dollar-quoted body stays as it was.
TEST(SqlTables, PlaceholdersAreNumberedOutsideQuotesAndComments) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a = ? AND b = ?", "a = $1 AND b = $2"},
        {"a = :id AND b = x::text", "a = $1 AND b = x::text"},
        {"a = %s, b = %(name)s", "a = $1, b = $2"},
        {"'?' \"?\" -- ?\n?", "'?' \"?\" -- ?\n$1"},
        {"/* :x */ 'it''s ?' $body$ ? $body$ ?", "/* :x */ 'it''s ?' $body$ ? $body$ $1"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::numberPlaceholders(c.in), c.out) << c.in;
}

}  // namespace
