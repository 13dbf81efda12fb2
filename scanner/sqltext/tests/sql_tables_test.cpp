// Table extraction: with the PostgreSQL grammar (source order, schemas as
// written, common table expressions left out only where they are in scope),
// with the tolerant grammar for the dialects that PostgreSQL's refuses, and
// how each statement uses each table.
#include <gtest/gtest.h>

#include "scanner/sqltext/DialectText.h"
#include "scanner/sqltext/HoleColumns.h"
#include "scanner/sqltext/LongLists.h"
#include "scanner/sqltext/Placeholders.h"
#include "scanner/sqltext/SqlTables.h"
#include "scanner/sqltext/tests/AccessList.h"

namespace {

using Tables = std::vector<std::string>;
using scanner::Grammar;

using scanner::testing::accessList;

// A row for PostgreSQL's grammar, with names alone and no access. The names are a vector and not
// one string, so that Order Items, which holds a blank, stays one entry, and a table that is
// referenced twice takes two.
struct Case {
    // Says what the row shows. It is printed on failure and has no part in the reading.
    const char* name;
    const char* sql;
    Tables tables;
};

// The rows on common table expressions turn on where a name is visible. In WITH users AS (SELECT *
// FROM users) SELECT * FROM users, the inner users is the real table, because a plain CTE does not
// see itself, and the outer one is the CTE: one entry. With RECURSIVE the body does see its own
// name, so tree drops out and nodes is left twice. In WITH t ... INSERT INTO t SELECT id FROM t,
// the target is the table and the source the CTE, again one entry.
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

// Reads each text twice: sqlTables gives the names, and readSql tells which grammar they came
// from.
TEST(SqlTables, ListsReferencesInSourceOrder) {
    for (const Case& c : kCases) {
        const auto tables = scanner::sqlTables(c.sql);
        // The next line dereferences the optional, so a refused text ends the test here, and the
        // rows after it are not run.
        ASSERT_TRUE(tables.has_value()) << c.name;
        EXPECT_EQ(*tables, c.tables) << c.name;
        // sqlTables does not tell the grammar. Without this line, a row that PostgreSQL's grammar
        // began to refuse could still pass by way of the tolerant one.
        EXPECT_STREQ(scanner::grammarName(scanner::readSql(c.sql).grammar), "postgresql") << c.name;
    }
}

// The error must hold both reasons in a fixed order, PostgreSQL's at the very start and the
// tolerant grammar's after it, which shows that the second grammar was tried before the text was
// given up.
TEST(SqlTables, UnparsableTextGivesNullWithBothParsersMessages) {
    for (const char* sql : {"SELEC * FROM t", "conn -> conn.createStatement()", "SELECT * FROM", "'unclosed",
                            "EXEC dbo.total @n", "SELECT * FROM ? WHERE a = 1"}) {
        std::string error;
        EXPECT_FALSE(scanner::sqlTables(sql, &error).has_value()) << sql;
        EXPECT_EQ(error.find("postgresql: "), 0u) << sql << ": " << error;
        // Placeholders are numbered before PostgreSQL's grammar sees them, and its messages quote
        // the token at which it stopped. In SELECT * FROM ? WHERE a = 1 that token is $1, which
        // the text does not hold, so it must not reach the message.
        EXPECT_EQ(error.find("\"$"), std::string::npos) << sql << ": " << error;
        EXPECT_NE(error.find("; tolerant: "), std::string::npos) << sql << ": " << error;
    }
    // A parameter number past any count, which PostgreSQL's message quotes (found by fuzz_sql: it threw).
    const scanner::SqlReading huge = scanner::readSql("$99999999999999999999999990 r");
    EXPECT_EQ(huge.grammar, scanner::Grammar::None);
    // Here the quoted number is wanted, unlike in the loop above, because the text itself wrote
    // it. It is too long for a 64-bit integer and so has to come back digit for digit, as text.
    EXPECT_NE(huge.error.find("\"$99999999999999999999999990\""), std::string::npos) << huge.error;
}

// Serves two tables. In kDialectCases the last field is an access list; in kUnreadCases it holds
// the reason that the tolerant grammar must give.
struct DialectCase {
    // A label for the failure message. Values such as any, PHP or not SQL are fine, since nothing
    // is chosen by it.
    const char* dialect;
    const char* sql;
    const char* tables;  // as accessList writes them
};

// Texts that PostgreSQL's grammar refuses and the tolerant one reads.
const DialectCase kDialectCases[] = {
    {"MySQL", "SELECT * FROM `shop`.`Orders` WHERE id = ? LIMIT 10, 20", "shop.Orders:read"},
    {"MySQL", "REPLACE INTO `users` (id, name) VALUES (?, ?)", "users:write"},
    {"MySQL", "INSERT INTO stats (k, n) VALUES (?, 1) ON DUPLICATE KEY UPDATE n = n + 1", "stats:write"},
    {"MySQL", "INSERT IGNORE INTO tags (name) VALUES (?)", "tags:write"},
    {"MySQL", "DELETE t1, t2 FROM t1 INNER JOIN t2 ON t1.id = t2.id JOIN t3 ON t3.id = t1.id WHERE t1.x = ?",
     "t1:write t2:write t3:read"},
    {"MySQL", "DELETE a FROM orders AS a JOIN customers c ON c.id = a.cid", "orders:write customers:read"},
    {"MySQL", "UPDATE orders o JOIN customers c ON o.cid = c.id SET o.region = c.region WHERE c.id = ?",
     "orders:write customers:read"},
    {"MySQL", "SELECT SQL_CALC_FOUND_ROWS * FROM t STRAIGHT_JOIN u ON u.id = t.id LIMIT 5", "t:read u:read"},
    {"MySQL", "SELECT * FROM t1, (SELECT * FROM t2) LIMIT 3, 4", "t1:read t2:read"},
    {"SQL Server", "SELECT TOP 10 * FROM [dbo].[Orders] WHERE id = @id", "dbo.Orders:read"},
    {"SQL Server", "SELECT TOP (5) PERCENT o.id FROM dbo.Orders o WITH (NOLOCK) JOIN [Order Items] i WITH (NOLOCK) ON 1=1",
     "dbo.orders:read Order Items:read"},
    {"SQL Server", "SELECT * INTO #Recent FROM orders WHERE at > @since", "#recent:write orders:read"},
    {"SQL Server", "SELECT * FROM #recent r JOIN customers c ON c.id = r.cid", "#recent:read customers:read"},
    {"SQL Server", "SELECT c.id, x.n FROM customers c CROSS APPLY (SELECT count(*) AS n FROM orders o WHERE o.cid = c.id) x",
     "customers:read orders:read"},
    {"SQL Server", "SELECT c.id FROM customers c OUTER APPLY dbo.last_order(c.id) f", "customers:read"},
    {"SQL Server", "DELETE FROM sessions OUTPUT deleted.id WHERE expires < GETDATE()", "sessions:write"},
    {"SQL Server", "UPDATE [dbo].[Stock] SET n = n - 1 OUTPUT inserted.n WHERE sku = @sku", "dbo.Stock:write"},
    {"SQL Server", "DELETE TOP (100) FROM queue WHERE done = 1", "queue:write"},
    {"Oracle", "SELECT e.name, d.name FROM emp e, dept d WHERE e.dept_id = d.id(+)", "emp:read dept:read"},
    {"Oracle", "SELECT id, LEVEL FROM emp START WITH mgr IS NULL CONNECT BY PRIOR id = mgr ORDER SIBLINGS BY name",
     "emp:read"},
    {"Oracle", "SELECT id FROM emp WHERE active = 1 CONNECT BY NOCYCLE PRIOR id = mgr", "emp:read"},
    {"Oracle", "CREATE SEQUENCE \"users_seq\" START WITH 1 INCREMENT BY 1 NOMAXVALUE", ""},
    {"Oracle", "SELECT * FROM hr.orders@Remote_DB o WHERE o.id = :1", "hr.orders@remote_db:read"},
    {"Oracle", "SELECT * FROM (SELECT id FROM t WHERE ROWNUM <= 10)", "t:read"},
    {"Oracle", "SELECT s.sid FROM V$SESSION s, dual WHERE s.sid = $1 AND ROWNUM < 2 CONNECT BY 1 = 1", "v$session:read"},
    {"SQLite", "INSERT OR REPLACE INTO kv (k, v) VALUES ($k, $v)", "kv:write"},
    {"SQLite", "INSERT OR IGNORE INTO kv (k) VALUES (?1)", "kv:write"},
    {"SQLite", "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID", "kv:ddl"},
    {"MySQL", "CREATE TABLE `cache` (`uid` int(10) UNSIGNED NOT NULL, INDEX `ix` (`uid`), CONSTRAINT `fk` FOREIGN KEY "
              "(`uid`) REFERENCES `users`(`id`) ON DELETE CASCADE) ENGINE=INNODB CHARACTER SET utf8mb4",
     "cache:ddl users:read"},
    {"SQL Server", "CREATE TABLE [dbo].[t] ([id] [int] IDENTITY (1, 1) NOT NULL, [n] [varchar] (10) NULL)", "dbo.t:ddl"},
    {"any", "WITH x AS (SELECT * FROM a) SELECT TOP 3 * FROM x JOIN b ON 1=1", "a:read b:read"},
    {"any", "SELECT * FROM \"Mixed\".\"Case\" m JOIN `Tick` t ON 1=1 LIMIT 1, 1", "Mixed.Case:read Tick:read"},
    {"any", "SELECT 1 FROM DUAL LIMIT 1, 1", ""},
    {"any", "SELECT * FROM `a$b` x, \"c$D\", [e$f] LIMIT 1, 2 -- $$ '$'", "a$b:read c$D:read e$f:read"},
    {"MySQL", "SELECT p.id FROM `my-shop`.`product` p JOIN `order log` l ON l.pid = p.id", "my-shop.product:read order log:read"},
    {"MySQL", "SELECT * FROM `jobs` WHERE state = ? LIMIT 1 FOR UPDATE SKIP LOCKED", "jobs:read"},
    {"MySQL", "SELECT * FROM `jobs` WHERE id IN (SELECT id FROM `q` FOR SHARE) LOCK IN SHARE MODE", "jobs:read q:read"},
    {"H2", "DROP TABLE owners IF EXISTS", "owners:ddl"},
    {"HSQLDB", "DROP TABLE public.owners IF EXISTS CASCADE", "public.owners:ddl"},
    {"SQLite", "UPDATE OR IGNORE tags SET name = ? WHERE id = ?", "tags:write"},
    {"MySQL", "SELECT id FROM acct WHERE id > v_a ORDER BY id LIMIT v_batch, 1 # a routine's variables", "acct:read"},
    {"MySQL", "SELECT * FROM t WHERE x REGEXP ? OR y RLIKE ?", "t:read"},
    {"SQLite", "SELECT snippet(f, 0, \"?\", ?) FROM f WHERE f MATCH ? ORDER BY rank", "f:read"},
    // x IN table: the table is read; a function or POSITION's string is not.
    {"SQLite", "SELECT b.id FROM books b WHERE b.book IN temp.restrict AND f MATCH ?", "books:read temp.restrict:read"},
    {"SQLite", "DELETE FROM t WHERE id NOT IN gone", "t:write gone:read"},
    {"SQLite", "SELECT * FROM t JOIN u ON u.id IN \"Main\".v WHERE (t.a IN w)", "t:read u:read Main.v:read w:read"},
    {"SQLite", "SELECT * FROM t WHERE a IN json_each(?) AND POSITION('x' IN b) > 0 LIMIT 1, 2", "t:read"},
    // A join without a condition reads as one with a condition that always holds.
    {"SQLite", "SELECT a.x FROM books a LEFT OUTER JOIN authors WHERE a.id = 1", "books:read authors:read"},
    {"SQLite", "SELECT * FROM a JOIN main.b AS x LEFT JOIN d ON d.id = a.id JOIN e USING (id) JOIN f",
     "a:read main.b:read d:read e:read f:read"},
    {"MySQL", "SELECT * FROM a JOIN (SELECT * FROM b JOIN `c` t) s ON 1 = 1 JOIN d ORDER BY 1 LIMIT 1, 1",
     "a:read b:read c:read d:read"},
    {"SQL Server", "MERGE [dbo].[t] WITH (HOLDLOCK) AS d USING (SELECT @k AS k) AS s ON d.k = s.k "
                   "WHEN NOT MATCHED THEN INSERT (k) VALUES (@k);",
     "dbo.t:write"},
    {"SQL Server", "ALTER TABLE t ALTER COLUMN c NVARCHAR(MAX) NULL", "t:ddl"},
    {"SQL Server", "ALTER TABLE [dbo].[s] ALTER COLUMN [ip] [varchar] (40) COLLATE Latin1_General_CI_AI NOT NULL",
     "dbo.s:ddl"},
    {"SQL Server", "ALTER TABLE [dbo].[s] ADD CONSTRAINT [d1] DEFAULT ('') FOR [ip], CONSTRAINT [d2] DEFAULT (0) FOR [n]",
     "dbo.s:ddl"},
};

// A row belongs here only if PostgreSQL's grammar refuses it, since otherwise the grammar's name
// does not match. LIMIT 1, 2 brings that about in rows that are plain SQL apart from it. Aliases
// are resolved before the access is given: DELETE a FROM orders AS a writes orders, and no table a
// is listed.
TEST(SqlTables, TolerantGrammarReadsOtherDialects) {
    for (const DialectCase& c : kDialectCases) {
        const scanner::SqlReading reading = scanner::readSql(c.sql);
        // Checked apart from the tables, because another grammar could give the same list and so
        // hide that the tolerant one no longer reads the text.
        EXPECT_STREQ(scanner::grammarName(reading.grammar), "tolerant") << c.dialect << ": " << c.sql << ": " << reading.error;
        // Names in backquotes, brackets or double quotes keep their case and plain ones fold:
        // [dbo].[Orders] gives dbo.Orders, whereas dbo.Orders o gives dbo.orders. Oracle's dual is
        // no table to report, so FROM V$SESSION s, dual lists v$session alone.
        EXPECT_EQ(accessList(reading), c.tables) << c.dialect << ": " << c.sql;
    }
}

// Texts that neither grammar reads, with the tolerant grammar's reason.
const DialectCase kUnreadCases[] = {
    {"SQL Server", "EXEC dbo.refresh_orders @since = @p", "no statement found"},
    {"Oracle", "INSERT INTO t VALUES (1) RETURNING id INTO :out", "a clause was read as a name at 1:39"},
    {"MySQL", "DELETE FROM t1 INNER JOIN t2 ON t1.id = t2.id", "a part that names tables does not parse at 1:13"},
    {"any", "SELECT * FROM WHERE x = 1", "a clause was read as a name at 1:15"},
    {"any", "DELETE FROM $table WHERE `del` = 1", "a part that names tables does not parse at 1:13"},
    {"PHP", "DELETE FROM {$this->table} WHERE x = 1", "a part that names tables does not parse at 1:13"},
    {"not SQL", "conn -> conn.createStatement().execute(sql)", "no statement found"},
    // A name built at run time or cut short is left to the caller to tell, not read as its first part.
    {"SQLite", "SELECT * FROM t WHERE a IN temp.search_? AND b = 1", "a part that names tables does not parse at 1:23"},
    {"SQLite", "SELECT * FROM t WHERE a IN (SELECT id FROM search_?) LIMIT 1, 2", "a name does not parse at 1:51"},
    {"SQLite", "SELECT * FROM t; DROP TABLE temp.", "a name does not parse at 1:33"},
};

// The positions in the reasons are line:column, both counted from 1. In SELECT * FROM WHERE x = 1
// fourteen characters stand before WHERE, hence 1:15; in SELECT * FROM t; DROP TABLE temp. the
// final dot is character 33, hence 1:33.
TEST(SqlTables, TextsThatNeitherGrammarReadsFailWithAReason) {
    for (const DialectCase& c : kUnreadCases) {
        const scanner::SqlReading reading = scanner::readSql(c.sql);
        EXPECT_STREQ(scanner::grammarName(reading.grammar), "") << c.dialect << ": " << c.sql << ": " << accessList(reading);
        // Nothing partial may be left over: the last row starts with SELECT * FROM t, which reads
        // well by itself, yet t must not be returned once the DROP after it has failed.
        EXPECT_TRUE(reading.tables.empty()) << c.sql;
        // PostgreSQL's reason comes before this and is left open, so the rows depend on the
        // tolerant grammar's wording alone.
        const std::string tail = std::string("; tolerant: ") + c.tables;
        // Tests that the error ends with the tail. The size is compared first because the
        // subtraction is unsigned: with a shorter error it would wrap round to a huge position,
        // and compare would throw out_of_range.
        EXPECT_TRUE(reading.error.size() >= tail.size() &&
                    reading.error.compare(reading.error.size() - tail.size(), tail.size(), tail) == 0)
            << c.sql << ": " << reading.error;
    }
}

// A long text that the tolerant grammar cannot read would hold the run for
// minutes in its error recovery; it gives up within its time instead.
TEST(SqlTables, TheTolerantGrammarGivesUpOnALongUnreadableTextInTime) {
    // The text grows to about 0.7 MiB, for which kTolerantMillisPerMiB allows a little under three
    // seconds. That is above kTolerantMinMillis, so the limit at work here is the one that follows
    // the size.
    std::string sql = "WITH x AS (SELECT 1) ";
    // Each round ends in an open ELSE, so the IFs nest 20000 deep and do not stand side by side.
    for (int i = 0; i < 20000; ++i) sql += "IF @x = " + std::to_string(i) + " UPDATE t SET a = 1 ELSE ";
    sql += "SELECT 1";
    const scanner::SqlReading reading = scanner::readSql(sql);
    // The many UPDATE t parts must not leak out as tables when the reading is cut off.
    EXPECT_TRUE(reading.tables.empty());
    // No clock is read here: the message is the proof that the time limit ended the parse. It is
    // matched up to its, which leaves the words that follow open.
    EXPECT_NE(reading.error.find("tolerant: the tolerant grammar ran past its"), std::string::npos) << reading.error;
}

// A text with both results that it must give, the grammar and the tables. Three lists use it, for
// access, for holes in place of columns, and for statements of known form.
struct AccessCase {
    const char* sql;
    // An expected value and not an input: readSql picks the grammar by itself, and a row fails if
    // another one reads it, even with the right tables.
    Grammar grammar;
    const char* tables;
};

// The access follows what happens to the table and not the first word of the statement. CREATE
// TABLE a AS SELECT writes a, since it fills it with rows, while CREATE TABLE a (id int) is ddl.
// COPY a FROM writes and COPY a TO reads. The table that a foreign key refers to is read. GRANT
// and REVOKE list their table as read, even where the right concerned is INSERT. A rename gives
// the old name only.
const AccessCase kAccessCases[] = {
    {"SELECT * FROM a JOIN b ON true WHERE x IN (SELECT y FROM c)", Grammar::PostgreSql, "a:read b:read c:read"},
    {"INSERT INTO a SELECT * FROM b", Grammar::PostgreSql, "a:write b:read"},
    {"UPDATE a SET x = b.x FROM b WHERE a.id = b.id", Grammar::PostgreSql, "a:write b:read"},
    {"DELETE FROM a USING b WHERE a.id = b.id", Grammar::PostgreSql, "a:write b:read"},
    {"MERGE INTO a USING b ON a.id = b.id WHEN MATCHED THEN DELETE", Grammar::PostgreSql, "a:write b:read"},
    {"TRUNCATE a, s.b", Grammar::PostgreSql, "a:write s.b:write"},
    {"COPY a FROM STDIN", Grammar::PostgreSql, "a:write"},
    {"COPY a TO STDOUT", Grammar::PostgreSql, "a:read"},
    {"SELECT * INTO a FROM b", Grammar::PostgreSql, "a:write b:read"},
    {"CREATE TABLE a AS SELECT * FROM b", Grammar::PostgreSql, "a:write b:read"},
    {"CREATE TABLE a (id int REFERENCES b (id))", Grammar::PostgreSql, "a:ddl b:read"},
    {"ALTER TABLE a ADD COLUMN c int", Grammar::PostgreSql, "a:ddl"},
    {"CREATE INDEX ix ON a (c)", Grammar::PostgreSql, "a:ddl"},
    {"CREATE VIEW v AS SELECT * FROM a", Grammar::PostgreSql, "v:ddl a:read"},
    {"CREATE MATERIALIZED VIEW v AS SELECT * FROM a", Grammar::PostgreSql, "v:ddl a:read"},
    {"CREATE TRIGGER g BEFORE INSERT ON a FOR EACH ROW EXECUTE FUNCTION f()", Grammar::PostgreSql, "a:ddl"},
    {"ALTER TABLE a RENAME TO b", Grammar::PostgreSql, "a:ddl"},
    {"DROP TABLE a, s.b", Grammar::PostgreSql, "a:ddl s.b:ddl"},
    {"DROP VIEW IF EXISTS v", Grammar::PostgreSql, "v:ddl"},
    {"DROP INDEX ix", Grammar::PostgreSql, ""},
    {"WITH w AS (DELETE FROM a RETURNING *) INSERT INTO b SELECT * FROM w", Grammar::PostgreSql, "a:write b:write"},
    {"SELECT * FROM a LIMIT 1, 2", Grammar::Tolerant, "a:read"},
    {"INSERT INTO `a` SELECT * FROM b LIMIT 1, 2", Grammar::Tolerant, "a:write b:read"},
    {"UPDATE a JOIN b ON a.id = b.id SET a.x = b.x", Grammar::Tolerant, "a:write b:read"},
    {"DELETE FROM [a] WHERE x = 1", Grammar::Tolerant, "a:write"},
    {"SELECT TOP 1 * INTO #t FROM b", Grammar::Tolerant, "#t:write b:read"},
    {"CREATE TABLE `a` AS SELECT * FROM b", Grammar::Tolerant, "a:write b:read"},
    {"CREATE TABLE `a` (id int)", Grammar::Tolerant, "a:ddl"},
    {"ALTER TABLE `a` ADD COLUMN c int", Grammar::Tolerant, "a:ddl"},
    {"ALTER TABLE `a` RENAME TO `b`", Grammar::Tolerant, "a:ddl"},
    {"CREATE VIEW `v` AS SELECT * FROM `a`", Grammar::Tolerant, "v:ddl a:read"},
    {"DROP TABLE `a`", Grammar::Tolerant, "a:ddl"},
    {"TRUNCATE TABLE [a]", Grammar::Tolerant, "a:write"},
    {"MERGE INTO [a] t USING b s ON t.id = s.id WHEN MATCHED THEN UPDATE SET t.v = s.v", Grammar::Tolerant,
     "a:write b:read"},
    // A write to a CTE writes the table that it reads; an INSERT's target is the table of its name.
    {"WITH c AS (SELECT * FROM t WHERE done) DELETE FROM c", Grammar::PostgreSql, "t:read t:write"},
    {"WITH a AS (SELECT * FROM t), b AS (SELECT * FROM a) UPDATE b SET x = 1", Grammar::PostgreSql, "t:read t:write"},
    {"WITH c AS (SELECT * FROM t) MERGE INTO c USING s ON c.id = s.id WHEN MATCHED THEN DELETE", Grammar::PostgreSql,
     "t:read t:write s:read"},
    {"WITH c AS (SELECT 1) UPDATE c SET a = 1", Grammar::PostgreSql, "c:write"},
    {"WITH cte AS (SELECT TOP(1) * FROM ip_pool WITH (xlock rowlock readpast) WHERE used = 0) "
     "UPDATE cte SET used = 1 OUTPUT INSERTED.ip",
     Grammar::Tolerant, "ip_pool:read ip_pool:write"},
    {"WITH c AS (SELECT TOP 5 * FROM [q] ORDER BY id) DELETE FROM c", Grammar::Tolerant, "q:read q:write"},
    // Sequences, indexes and routines are no tables; GRANT on a table names it.
    {"CREATE SEQUENCE group_seq START 1", Grammar::PostgreSql, ""},
    {"ALTER SEQUENCE s OWNED BY t.id", Grammar::PostgreSql, ""},
    {"ALTER INDEX ix RENAME TO iy", Grammar::PostgreSql, ""},
    {"GRANT USAGE, SELECT ON SEQUENCE acct_id_seq TO app", Grammar::PostgreSql, ""},
    {"GRANT EXECUTE ON FUNCTION f(int) TO app", Grammar::PostgreSql, ""},
    {"GRANT SELECT, INSERT ON TABLE a, s.b TO app", Grammar::PostgreSql, "a:read s.b:read"},
    {"GRANT SELECT ON app.replies TO 'app'@'localhost'", Grammar::Keywords, "app.replies:read"},
    {"REVOKE INSERT ON `app`.`replies` FROM 'app'@'%'", Grammar::Keywords, "app.replies:read"},
    {"GRANT ALL PRIVILEGES ON app.* TO 'app'@'localhost'", Grammar::Keywords, ""},
    {"GRANT SELECT ON OBJECT::[dbo].[Orders] TO reader", Grammar::Keywords, "dbo.Orders:read"},
    {"GRANT EXECUTE ON SCHEMA::dbo TO app", Grammar::Keywords, ""},
    {"CREATE DATABASE IF NOT EXISTS `shop` DEFAULT CHARACTER SET utf8mb4", Grammar::Tolerant, ""},
    {"CREATE TYPE mood AS ENUM ('sad', 'ok')", Grammar::PostgreSql, ""},
};

// A write to a CTE is followed down to a table. In WITH a AS (SELECT * FROM t), b AS (SELECT *
// FROM a) UPDATE b, the name b leads to a and a leads to t, which gives t:read for the query and
// t:write for the UPDATE. In WITH c AS (SELECT 1) UPDATE c there is no table behind c, so the name
// itself is listed as written.
TEST(SqlTables, EachReferenceSaysHowTheStatementUsesIt) {
    for (const AccessCase& c : kAccessCases) {
        const scanner::SqlReading reading = scanner::readSql(c.sql);
        // Both sides go through grammarName so that a mismatch prints the grammars as words and
        // not as bare enumerator values.
        EXPECT_STREQ(scanner::grammarName(reading.grammar), scanner::grammarName(c.grammar)) << c.sql << ": " << reading.error;
        EXPECT_EQ(accessList(reading), c.tables) << c.sql;
    }
}

// A hole of a built text where a column's name stands (tomcat's UPDATE roles
// SET ? = ?, calibre's UPDATE content SET ?) leaves the statement's tables
// known; one where a table's name stands leaves the text refused, for the
// caller to tell as a name built at run time.
const AccessCase kHoleColumnCases[] = {
    {"UPDATE roles SET ? = ? WHERE role_name = ?", Grammar::PostgreSql, "roles:write"},
    {"UPDATE users SET user_pass = ?, ? = ? WHERE user_name = ?", Grammar::PostgreSql, "users:write"},
    {"UPDATE content SET ? WHERE ContentID = ? AND BookID IS NULL", Grammar::PostgreSql, "content:write"},
    {"UPDATE t SET a = (SELECT max(b) FROM u WHERE c = ?), ?_at = now()", Grammar::PostgreSql, "t:write u:read"},
    {"UPDATE t SET ? = ?; DELETE FROM u WHERE a = ?", Grammar::PostgreSql, "t:write u:write"},
    {"INSERT INTO roles(?) VALUES (?)", Grammar::PostgreSql, "roles:write"},
    {"INSERT INTO app.log (?) SELECT now() FROM s", Grammar::PostgreSql, "app.log:write s:read"},
    {"INSERT IGNORE INTO `t` (?) VALUES (?)", Grammar::Tolerant, "t:write"},
    {"INSERT INTO t (a) VALUES (?) ON DUPLICATE KEY UPDATE ? = ?", Grammar::Tolerant, "t:write"},
    {"INSERT INTO t (a) VALUES (?) ON CONFLICT (a) DO UPDATE SET ? = excluded.?", Grammar::PostgreSql, "t:write"},
    {"SELECT t.? FROM t", Grammar::PostgreSql, "t:read"},
};

// In SET ? = ? the second hole stands for a value, which a parameter may be, but the first stands
// where SQL wants a name, so the text does not parse as written. Once a name takes the place of
// such a hole, the statement reads and its tables are known, although the column is not.
TEST(SqlTables, HolesWhereColumnsNamesStandLeaveTheTablesKnown) {
    for (const AccessCase& c : kHoleColumnCases) {
        const scanner::SqlReading reading = scanner::readSql(c.sql);
        EXPECT_STREQ(scanner::grammarName(reading.grammar), scanner::grammarName(c.grammar)) << c.sql << ": " << reading.error;
        EXPECT_EQ(accessList(reading), c.tables) << c.sql;
    }
    // The limits of that leniency. One hole within a qualified name is enough to refuse it,
    // whether it is the table, as in s.?, or the schema, as in ?.t. In the INSERT the hole in the
    // select list would do, but the one after FROM would not. The last text has no hole in its SET
    // list at all: an empty list stays an error and is not filled in.
    for (const char* sql : {"UPDATE ? SET ? = ? WHERE ? = ?", "SELECT a FROM s.? WHERE b = ?", "SELECT * FROM ?.t",
                            "INSERT INTO t (SELECT ? FROM ?)", "UPDATE t SET WHERE a = ?"}) {
        const scanner::SqlReading reading = scanner::readSql(sql);
        // The first text has holes for columns next to its hole for a table. Those for columns
        // must not help it through.
        EXPECT_EQ(reading.grammar, Grammar::None) << sql << ": " << accessList(reading);
        // The messages are the text's own, not those of its holes as names.
        EXPECT_EQ(reading.error.find(scanner::kHoleColumn), std::string::npos) << sql << ": " << reading.error;
    }
}

// Each SET's list runs to its end, which a refused text need not give: many
// open lists are given up on, in linear time, rather than walked each to the end.
TEST(SqlTables, HolesAsColumnsGivesUpOnManyOpenSetLists) {
    // Builds an UPDATE with one hole, followed by the given number of UPDATEs that have none. No
    // WHERE and no semicolon closes a SET list, so each list runs on over the later ones. Walking
    // each of them to the end for 20000 rounds would pass about 200 million UPDATEs.
    const auto repeated = [](int sets) {
        std::string sql = "UPDATE t SET ? = 1";
        for (int i = 0; i < sets; ++i) sql += " ELSE UPDATE t SET a = 1";
        return sql;
    };
    // Four open lists, the first and three repeats, are still few enough to be rewritten.
    const std::optional<std::string> few = scanner::holesAsColumns(repeated(3));
    ASSERT_TRUE(few.has_value());
    // Looks for the name that is put in place of the hole, because an unchanged copy of the text
    // would also satisfy the line above.
    EXPECT_NE(few->find(scanner::kHoleColumn), std::string::npos) << *few;
    // An empty optional is the sign of giving up. The exact limit is not tested: it may lie
    // anywhere between the 4 lists above and the 20001 here.
    EXPECT_FALSE(scanner::holesAsColumns(repeated(20000)).has_value());
}

// Statements that name no table are read, with none; the few that hold a table or a query give it.
const AccessCase kKnownFormCases[] = {
    {"SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0", Grammar::Keywords, ""},
    {"SET NOCOUNT ON", Grammar::Keywords, ""},
    {"SET search_path TO app", Grammar::PostgreSql, ""},
    {"SET @n = (SELECT count(*) FROM orders WHERE open = 1)", Grammar::Keywords, "orders:read"},
    {"USE `my-shop`", Grammar::Keywords, ""},
    {"SHOW TABLES", Grammar::PostgreSql, ""},
    {"SHOW COLUMNS FROM `users` FROM shop", Grammar::Keywords, "shop.users:read"},
    {"PRAGMA foreign_keys = ON", Grammar::Keywords, ""},
    {"PRAGMA fts_db.user_version=1", Grammar::Keywords, ""},
    {"PRAGMA table_info(users)", Grammar::Keywords, "users:read"},
    {"BEGIN", Grammar::PostgreSql, ""},
    {"BEGIN TRAN", Grammar::Keywords, ""},
    {"BEGIN IMMEDIATE TRANSACTION", Grammar::Keywords, ""},
    {"COMMIT TRAN", Grammar::Keywords, ""},
    {"DECLARE @total INT", Grammar::Keywords, ""},
    {"DECLARE @t TABLE (id INT)", Grammar::Keywords, ""},
    {"DECLARE c CURSOR FAST_FORWARD FOR SELECT id FROM queue", Grammar::Keywords, "queue:read"},
    {"LOCK TABLES `t` WRITE, `u` AS x READ", Grammar::Keywords, "t:read u:read"},
    {"ANALYZE TABLE `t`, s.u", Grammar::Keywords, "t:read s.u:read"},
    {"CREATE TABLE IF NOT EXISTS t2 LIKE t1", Grammar::Keywords, "t2:ddl t1:read"},
    {"LOAD DATA LOCAL INFILE 'rows.csv' REPLACE INTO TABLE t FIELDS TERMINATED BY ','", Grammar::Keywords, "t:write"},
    {"RENAME TABLE a TO b, c TO d", Grammar::Keywords, "a:ddl c:ddl"},
    {"CREATE VIRTUAL TABLE fts_t USING fts5(t, tokenize = 'porter unicode61 ')", Grammar::Keywords, "fts_t:ddl"},
    {"SET @OLD_SQL_MODE=@@SQL_MODE; USE shop; CREATE TABLE `shop`.`order-item` (id INT) ENGINE=InnoDB",
     Grammar::Keywords, "shop.order-item:ddl"},
};

// Where a known form does hold a table, its parts are sorted out by their role. SHOW COLUMNS FROM
// `users` FROM shop names the schema second and gives shop.users; RENAME TABLE a TO b, c TO d
// lists the old names a and c; CREATE TABLE t2 LIKE t1 makes t2 ddl and t1 read. LOCK TABLES
// counts as a read even for a WRITE lock.
TEST(SqlTables, StatementsThatNameNoTableAreReadWithNone) {
    for (const AccessCase& c : kKnownFormCases) {
        const scanner::SqlReading reading = scanner::readSql(c.sql);
        // A script has one grammar for all its statements: the last row mixes SET, USE and a
        // CREATE TABLE, and the reading as a whole reports keywords.
        EXPECT_STREQ(scanner::grammarName(reading.grammar), scanner::grammarName(c.grammar)) << c.sql << ": " << reading.error;
        EXPECT_EQ(accessList(reading), c.tables) << c.sql;
    }
    // A query inside them that no grammar reads is still a failure, and so is one bad statement of several.
    for (const char* sql : {"SET @n = (SELECT FROM WHERE)", "DECLARE c CURSOR FOR SELEC 1", "USE shop; SELEC 1"}) {
        // In the first two texts the outer form is known and the query inside is broken; in the
        // third a good USE comes before a bad statement. Neither the form nor the good neighbour
        // may cover up the failure.
        const scanner::SqlReading reading = scanner::readSql(sql);
        EXPECT_EQ(reading.grammar, Grammar::None) << sql << ": " << accessList(reading);
        EXPECT_FALSE(reading.error.empty()) << sql;
    }
}

// PostgreSQL's grammar knows only $1, $2 and so on as parameters, so the other styles are turned
// into these. The hard part is to leave alone what merely looks like a placeholder.
TEST(SqlTables, PlaceholdersAreNumberedOutsideQuotesAndComments) {
    // What must stay as it is: a cast (x::text), an array slice (a[1:2]), a system variable
    // (@@rowcount), a name with a link (orders@remote), a dollar sign within a name (v$x), and
    // anything in quotes, dollar quotes or comments. A $1 in the text keeps its number and uses up
    // none, so in the sixth row a and e both end as $1, while :1, @c and $d take the numbers 2 to
    // 4 in turn.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a = ? AND b = ?", "a = $1 AND b = $2"},
        {"a = :id AND b = x::text", "a = $1 AND b = x::text"},
        {"a = %s, b = %(name)s", "a = $1, b = $2"},
        {"'?' \"?\" -- ?\n?", "'?' \"?\" -- ?\n$1"},
        {"/* :x */ 'it''s ?' $body$ ? $body$ ?", "/* :x */ 'it''s ?' $body$ ? $body$ $1"},
        {"a = ?1 AND b = :1 AND c = @c AND d = $d AND e = $1", "a = $1 AND b = $2 AND c = $3 AND d = $4 AND e = $1"},
        {"a[1:2], @@rowcount, orders@remote, v$x, `?`", "a[1:2], @@rowcount, orders@remote, v$x, `?`"},
        {"(:a,@b)", "($1,$2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(scanner::numberPlaceholders(c.in), c.out) << c.in;
    // Receives the placeholders as the text spelt them, in source order, so that the nth ? of the
    // result can be traced back to what stood there.
    std::vector<std::string> written;
    // In this style $1 is replaced too, whereas the numbered style keeps it. In x$1 the dollar
    // sign follows a letter and belongs to a name, so it stays.
    EXPECT_EQ(scanner::numberPlaceholders("a = :a AND b = @b AND c = $1 AND d = x$1 AND e = %(e)s",
                                       scanner::ParameterStyle::Question, &written),
              "a = ? AND b = ? AND c = ? AND d = x$1 AND e = ?");
    // Four entries for four question marks: x$1 adds none, which keeps the positions in step.
    EXPECT_EQ(written, (std::vector<std::string>{":a", "@b", "$1", "%(e)s"}));
}

// Lists of plain values hold no tables but can make a text very long, so all but the first value
// are dropped before parsing. That first value keeps the list from becoming empty, which would not
// parse.
TEST(SqlTables, LongListsOfValuesAreShortenedToTheirFirst) {
    std::string in = "(", rows;
    // The bound is inclusive, so the list gets kLongListValues + 1 values, one more than the
    // constant. If the constant changes, the test follows it.
    for (std::size_t i = 0; i <= scanner::kLongListValues; ++i) {
        in += (i ? ", " : "") + std::to_string(i);
        // The rows hold more than numbers on purpose: the doubled quote in 'x''s' must not be
        // taken for the end of the string, and NULL and $1 must count as values too. The
        // std::string around the separator is needed because two character pointers cannot be
        // added.
        rows += std::string(i ? ", " : "") + "(" + std::to_string(i) + ", 'x''s', NULL, $1)";
    }
    in += ")";
    // The first two rows are cut down to their first value or first row, with the text after them
    // kept. The other two come back unchanged: their lists are short, and a parenthesis in a
    // string or a comment opens no list.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"SELECT * FROM t WHERE id IN " + in, "SELECT * FROM t WHERE id IN (0)"},
        {"INSERT INTO t VALUES " + rows + " RETURNING id", "INSERT INTO t VALUES (0, 'x''s', NULL, $1) RETURNING id"},
        {"SELECT f(1, 2) FROM t WHERE (a, b) OVERLAPS (1, 2)", "SELECT f(1, 2) FROM t WHERE (a, b) OVERLAPS (1, 2)"},
        {"SELECT '(' || x FROM t -- (\n", "SELECT '(' || x FROM t -- (\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(scanner::shortenLongLists(c.in), c.out) << c.in;
    // The same through readSql. The subquery after the long list must survive the cut, or u would
    // be lost from the tables.
    EXPECT_EQ(accessList(scanner::readSql("SELECT * FROM t WHERE id IN " + in + " AND x IN (SELECT y FROM u)")),
              "t:read u:read");
}

// The rewriting brings dialect forms into a shape that the grammar can read. It must not reach
// into strings, quoted names or comments, where the same characters are plain text.
TEST(SqlTables, DialectConstructsAreRewrittenOutsideQuotesOnly) {
    // A bracket right after a name is a subscript, so a[1] stays, while [b] is a quoted name and
    // becomes "b". #T is folded before it is quoted, since the quotes would otherwise fix its
    // capital: the result is "#t". TOP 5 WITH TIES is cut out and leaves the blanks on both sides,
    // hence the two before x. CROSS APPLY turns into CROSS JOIN LATERAL, and Oracle's (+) is
    // dropped.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT a[1], [b] FROM [s].[t]", "SELECT a[1], \"b\" FROM \"s\".\"t\""},
        {"SELECT '[x] TOP 1 (+)' FROM \"#q\" -- #t (+)\n", "SELECT '[x] TOP 1 (+)' FROM \"#q\" -- #t (+)\n"},
        {"SELECT TOP 5 WITH TIES x FROM #T", "SELECT  x FROM \"#t\""},
        {"SELECT x FROM a CROSS APPLY f(a.id) WHERE a.b = c.d(+)", "SELECT x FROM a CROSS JOIN LATERAL f(a.id) WHERE a.b = c.d"},
    };
    for (const auto& c : cases) EXPECT_EQ(scanner::normaliseDialects(c.in).text, c.out) << c.in;
}

}  // namespace
