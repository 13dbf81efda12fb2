// Triggers, routines and blocks in each dialect: the trigger's table and the
// tables of each statement of a body; and the split of scripts into
// statements around their blocks, GO, / and DELIMITER.
#include <gtest/gtest.h>

#include "scanner/sqltext/Routines.h"
#include "scanner/sqltext/SqlTables.h"
#include "scanner/sqltext/tests/AccessList.h"
#include "scanner/sqltext/Statements.h"

namespace {

using scanner::testing::accessList;

// A row of kRoutines: a text to read and the exact access list that must come of it. The lists are
// compared as whole strings, so a table too few or too many, another order or another access makes
// the row fail.
struct Case {
    // Goes into the failure message alone. readSql is given nothing but the text, so what sets a
    // dialect apart has to show in the text itself.
    const char* dialect;
    const char* sql;
    const char* tables;  // as accessList writes them
};

// References are not merged: the audit_emp row lists hr.audit_log three times, read by the SELECT
// INTO, written by the INSERT and written again by the DELETE, with limits:read before the last
// because the ELSIF condition stands there. The rows also hold what must stay out. In the SQL
// Server trigger, inserted is not listed though a FROM names it; in dbo.take_ip the table variable
// @r is not listed either, while UPDATE cte counts as a write to ip_pool, the table that the CTE
// reads.
const Case kRoutines[] = {
    {"SQLite",
     "CREATE TRIGGER books_delete_trg AFTER DELETE ON books BEGIN\n"
     "  DELETE FROM books_authors_link WHERE book=OLD.id;\n  DELETE FROM comments WHERE book=OLD.id;\nEND",
     "books:ddl books_authors_link:write comments:write"},
    {"SQLite",
     "CREATE TRIGGER fkc_insert BEFORE INSERT ON comments BEGIN SELECT CASE WHEN (SELECT id FROM books WHERE "
     "id=NEW.book) IS NULL THEN RAISE(ABORT, 'no book') END; END",
     "comments:ddl books:read"},
    {"SQLite",
     "CREATE TEMP TRIGGER IF NOT EXISTS added AFTER UPDATE OF format ON main.data WHEN NEW.x > 0 BEGIN "
     "INSERT OR IGNORE INTO dirtied(book) VALUES (NEW.book); UPDATE OR REPLACE marks SET n = 1; END",
     "main.data:ddl dirtied:write marks:write"},
    {"Oracle",
     "CREATE OR REPLACE TRIGGER \"users_seq_trig\" BEFORE INSERT ON \"users\" FOR EACH ROW\nBEGIN\n"
     "  :NEW.\"user_id\" := \"users_seq\".nextval;\nEND;",
     "users:ddl"},
    {"Oracle",
     "CREATE OR REPLACE TRIGGER audit_emp AFTER UPDATE ON hr.emp REFERENCING NEW AS n FOR EACH ROW "
     "DECLARE v NUMBER; BEGIN SELECT count(*) INTO v FROM hr.audit_log WHERE id = :n.id; "
     "IF v = 0 THEN INSERT INTO hr.audit_log (id) VALUES (:n.id); ELSIF v > (SELECT max_n FROM limits) THEN "
     "DELETE FROM hr.audit_log WHERE id = :n.id; ELSE NULL; END IF; END audit_emp;",
     "hr.emp:ddl hr.audit_log:read hr.audit_log:write limits:read hr.audit_log:write"},
    {"Oracle",
     "CREATE OR REPLACE PROCEDURE log_it (p IN NUMBER) IS PRAGMA AUTONOMOUS_TRANSACTION; n NUMBER := 0; "
     "CURSOR c IS SELECT id FROM pending; BEGIN FOR r IN (SELECT * FROM queue) LOOP "
     "INSERT INTO log_t VALUES (r.id); END LOOP; <<done>> n := (SELECT count(*) FROM log_t); "
     "UPDATE stats SET n = n RETURNING n INTO p; FORALL i IN 1..10 DELETE FROM old_t WHERE id = i; "
     "audit.note('x'); COMMIT; EXCEPTION WHEN NO_DATA_FOUND THEN ROLLBACK; END;",
     "pending:read queue:read log_t:write log_t:read stats:write old_t:write"},
    {"Oracle",
     "CREATE OR REPLACE PACKAGE BODY shop AS PROCEDURE a IS BEGIN DELETE FROM carts; END a; "
     "FUNCTION b RETURN NUMBER IS BEGIN RETURN (SELECT count(*) FROM orders); END b; END shop;",
     "carts:write orders:read"},
    {"Oracle", "BEGIN UPDATE jobs SET state = 1; DBMS_OUTPUT.PUT_LINE('done'); END;", "jobs:write"},
    {"Oracle",
     "CREATE OR REPLACE FUNCTION next_ip (v_pool IN VARCHAR2) RETURN varchar2 IS PRAGMA AUTONOMOUS_TRANSACTION; "
     "r_address varchar2(15); BEGIN SELECT ip INTO r_address FROM ippool WHERE pool = v_pool; RETURN r_address; END;",
     "ippool:read"},
    {"PostgreSQL",
     "CREATE OR REPLACE FUNCTION touch() RETURNS trigger AS $$\nDECLARE n int;\nBEGIN\n"
     "  SELECT count(*) INTO n FROM orders WHERE id = NEW.id;\n  IF n > 0 THEN UPDATE stock SET a = 1; END IF;\n"
     "  PERFORM pg_notify('x', NEW.id::text);\n  RETURN NEW;\nEND;\n$$ LANGUAGE plpgsql",
     "orders:read stock:write"},
    {"PostgreSQL",
     "CREATE FUNCTION open_count(int) RETURNS bigint AS 'SELECT count(*) FROM orders WHERE state = ''open''' LANGUAGE sql",
     "orders:read"},
    {"PostgreSQL",
     "CREATE FUNCTION f() RETURNS SETOF int LANGUAGE plpgsql AS $body$ BEGIN FOR r IN SELECT id FROM a LOOP "
     "RETURN NEXT r.id; END LOOP; RETURN QUERY SELECT id FROM b; END $body$",
     "a:read b:read"},
    {"PostgreSQL", "CREATE FUNCTION py() RETURNS int AS $$ return 1 $$ LANGUAGE plpython3u", ""},
    {"PostgreSQL", "DO $$ BEGIN DELETE FROM sessions WHERE expired; END $$", "sessions:write"},
    {"MySQL",
     "CREATE DEFINER=`root`@`localhost` TRIGGER `order-added` AFTER INSERT ON `my-shop`.`order` FOR EACH ROW "
     "BEGIN DECLARE n INT; SELECT count(*) INTO n FROM `stock`; WHILE n > 0 DO SET n = n - 1; END WHILE; "
     "UPDATE `stock` SET qty = qty - 1; END",
     "my-shop.order:ddl stock:read stock:write"},
    {"MySQL", "CREATE TRIGGER t1 BEFORE INSERT ON t FOR EACH ROW SET NEW.at = NOW()", "t:ddl"},
    {"MySQL",
     "CREATE PROCEDURE close_all () SQL SECURITY INVOKER BEGIN DECLARE v_a BIGINT(21); SET @n = 0; "
     "SELECT MIN(id), MAX(id) INTO v_a, @z FROM acct; # the range\nUPDATE acct SET stop = NOW() WHERE id > v_a; END",
     "acct:read acct:write"},
    {"MySQL", "CREATE TRIGGER t2 AFTER DELETE ON t FOR EACH ROW DELETE FROM u WHERE u.tid = OLD.id", "t:ddl u:write"},
    {"SQL Server",
     "CREATE PROCEDURE dbo.take @id INT AS BEGIN SET NOCOUNT ON; IF EXISTS (SELECT 1 FROM a WHERE id = @id) "
     "UPDATE b SET x = 1 WHERE id = @id ELSE INSERT INTO c (id) VALUES (@id) SELECT * FROM d END",
     "a:read b:write c:write d:read"},
    {"SQL Server",
     "CREATE TRIGGER trg ON dbo.orders AFTER INSERT AS BEGIN TRY INSERT INTO audit SELECT * FROM inserted "
     "END TRY BEGIN CATCH THROW; END CATCH",
     "dbo.orders:ddl audit:write"},
    {"SQL Server", "IF NOT EXISTS (SELECT * FROM sys.objects WHERE name = 'x') CREATE TABLE x (id INT)",
     "sys.objects:read x:ddl"},
    {"SQL Server",
     "CREATE PROCEDURE p AS DECLARE @n INT SELECT @n = count(*) FROM f SELECT * INTO #copy FROM g",
     "f:read #copy:write g:read"},
    {"SQL Server",
     "CREATE PROCEDURE dbo.take_ip @pool VARCHAR(30) AS BEGIN DECLARE @r TABLE (id VARCHAR(15)); "
     "WITH cte AS (SELECT TOP(1) ip FROM ip_pool WITH (xlock rowlock readpast) WHERE pool = @pool) "
     "UPDATE cte SET ip = ip OUTPUT INSERTED.ip INTO @r; SELECT @ip = id FROM @r;\n"
     "END\nIF @ip IS NULL\nBEGIN\nCOMMIT TRAN;\nRETURN;\nEND",
     "ip_pool:read ip_pool:write"},
};

// Goes through readSql, the call that plain statements take too, and not through readRoutine, so
// that the choice of grammar is tested together with the tables.
TEST(SqlRoutines, TriggersAndRoutinesNameTheTablesOfTheirBodies) {
    for (const Case& c : kRoutines) {
        const scanner::SqlReading reading = scanner::readSql(c.sql);
        // The PostgreSQL rows must report keywords as well: to that grammar a function's body is
        // one string constant, so the tables inside it come from reading the body apart. The error
        // is printed because a refused text also ends up here.
        EXPECT_STREQ(scanner::grammarName(reading.grammar), "keywords") << c.dialect << ": " << c.sql << ": " << reading.error;
        // Source order puts a trigger's own table first, as ddl, and the tables of its body after
        // it.
        EXPECT_EQ(accessList(reading), c.tables) << c.dialect << ": " << c.sql;
    }
}

// A statement that fails in the body must fail the routine as a whole. Otherwise the first text
// would pass as a reading of table a alone, and nothing would tell that a part of it was not
// understood.
TEST(SqlRoutines, ABodyStatementThatNoGrammarReadsFailsARoutineThatNoGrammarReads) {
    // Both headers are sound and the fault lies in the body: SELEC is no keyword, and the UPDATE
    // has SET where its table should stand.
    for (const char* sql : {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELEC x; END",
                            "CREATE OR REPLACE PROCEDURE p IS BEGIN UPDATE SET x = 1; END;"}) {
        const scanner::SqlReading reading = scanner::readSql(sql);
        // Should a text be read after all, the message shows which tables were taken from it.
        EXPECT_EQ(reading.grammar, scanner::Grammar::None) << sql << ": " << accessList(reading);
        // rfind with a start of 0 can match at the beginning only, so this tests a prefix. The
        // prefix places the fault in the body and puts PostgreSQL's reason first; the words after
        // it are left open.
        EXPECT_EQ(reading.error.rfind("a statement of the body: postgresql: ", 0), 0u) << sql << ": " << reading.error;
    }
    // A routine that PostgreSQL's grammar reads whole stays read, with the tables of what reads in it.
    const scanner::SqlReading whole = scanner::readSql(
        "CREATE FUNCTION f() RETURNS SETOF t AS $$ BEGIN DELETE FROM old_t; RETURN QUERY EXECUTE 'SELECT 1' USING x; "
        "END $$ LANGUAGE plpgsql");
    // Here the dollar-quoted body is a string to PostgreSQL's grammar, which accepts the text
    // around it. A body statement that does not read therefore costs its own tables and not the
    // whole reading, unlike in the loop above.
    EXPECT_STREQ(scanner::grammarName(whole.grammar), "keywords") << whole.error;
    // The dynamic statement adds nothing: its SQL is a string, and USING passes it a value, where
    // the USING of a DELETE would name a table.
    EXPECT_EQ(accessList(whole), "old_t:write");
    // PostgreSQL's own trigger is its grammar's to read.
    EXPECT_FALSE(scanner::readRoutine("CREATE TRIGGER g BEFORE INSERT ON a FOR EACH ROW EXECUTE FUNCTION f()"));
    // The word trigger is just the start of a table's name here, and must not turn a plain CREATE
    // TABLE into a routine.
    EXPECT_FALSE(scanner::readRoutine("CREATE TABLE trigger_log (id int)"));
}

// Offsets count from the start of the whole text and not from the start of the body, so that a
// position within a body statement can be carried over to the source by adding the statement's
// offset.
TEST(SqlRoutines, BodyStatementsKeepTheirPlaceInTheText) {
    const std::string sql = "CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  DELETE FROM b;\n  UPDATE c SET x = 1;\nEND";
    const std::optional<scanner::Routine> routine = scanner::readRoutine(sql);
    // An ASSERT, because the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(routine);
    // The header keeps the line break after its last word: headerEnd is 35, the index of the B of
    // BEGIN.
    EXPECT_EQ(sql.substr(0, routine->headerEnd), "CREATE TRIGGER t AFTER INSERT ON a\n");
    // Stops before the indexing below could run past a shorter vector. The count also shows that
    // BEGIN and END are not statements of the body.
    ASSERT_EQ(routine->body.size(), 2u);
    // The offset is 43, on the word itself: 35 for the header, 6 for BEGIN and its line break, 2
    // for the indentation.
    EXPECT_EQ(routine->body[0].offset, sql.find("DELETE"));
    // The semicolon that ends the statement is not part of its text.
    EXPECT_EQ(routine->body[0].sql, "DELETE FROM b");
    // The offset is 60: the first statement ends at 56, then come the semicolon, the line break
    // and two blanks.
    EXPECT_EQ(routine->body[1].offset, sql.find("UPDATE"));
}

TEST(SqlRoutines, ScriptsSplitAroundBlocksAndSeparators) {
    // The traps in these rows: END IF and the END of a CASE do not close the block around them;
    // BEGIN followed by a semicolon is a transaction, not a block; a slash between operands
    // divides, while one alone on its line separates; GO counts in either case and with blanks
    // around it, but not inside quotes. Under DELIMITER $$ the DROP still ends at its semicolon. A
    // # followed by a blank starts a comment, whose semicolon does not split, while #x is a name.
    const struct {
        const char* name;
        const char* sql;
        std::vector<std::string> statements;  // trimmed, blank ones left out
    } cases[] = {
        {"SQLite trigger", "CREATE TABLE a (id int);\nCREATE TRIGGER t AFTER DELETE ON a BEGIN DELETE FROM b; END;\nSELECT 1;",
         {"CREATE TABLE a (id int)", "CREATE TRIGGER t AFTER DELETE ON a BEGIN DELETE FROM b; END", "SELECT 1"}},
        {"transaction BEGIN is a statement", "BEGIN;\nINSERT INTO a VALUES (1);\nCOMMIT;",
         {"BEGIN", "INSERT INTO a VALUES (1)", "COMMIT"}},
        {"SQL Server GO", "CREATE TABLE [a] (x int)\nGO\nALTER TABLE [a] ADD y int\n  go  \nSELECT 'GO'",
         {"CREATE TABLE [a] (x int)", "ALTER TABLE [a] ADD y int", "SELECT 'GO'"}},
        {"Oracle declarations and /",
         "CREATE PROCEDURE p IS v NUMBER; BEGIN IF v > 0 THEN DELETE FROM a; END IF; END;\n/\nSELECT 1 / 2 FROM dual;",
         {"CREATE PROCEDURE p IS v NUMBER; BEGIN IF v > 0 THEN DELETE FROM a; END IF; END", "SELECT 1 / 2 FROM dual"}},
        {"Oracle package", "CREATE PACKAGE BODY k AS PROCEDURE a IS BEGIN NULL; END a; END k;\nSELECT 2;",
         {"CREATE PACKAGE BODY k AS PROCEDURE a IS BEGIN NULL; END a; END k", "SELECT 2"}},
        {"PostgreSQL string body", "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;\nSELECT 3;",
         {"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql", "SELECT 3"}},
        {"MySQL DELIMITER",
         "DELIMITER $$\nDROP PROCEDURE IF EXISTS p;\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nDELIMITER ;\nSELECT 4;",
         {"DROP PROCEDURE IF EXISTS p", "CREATE PROCEDURE p() BEGIN SELECT 1; END", "SELECT 4"}},
        {"psql meta-commands", "\\echo Use \"CREATE EXTENSION x\" to load this file. \\quit\nREVOKE ALL ON t FROM PUBLIC;\n"
         "SELECT 1 \\gset\n", {"REVOKE ALL ON t FROM PUBLIC", "SELECT 1 \\gset"}},
        {"MySQL # comments", "# a; comment\nSELECT 1; # another;\nSELECT #x FROM #t;", {"# a; comment\nSELECT 1", "# another;\nSELECT #x FROM #t"}},
        {"CASE ... END inside a trigger",
         "CREATE TRIGGER t BEFORE INSERT ON a BEGIN SELECT CASE WHEN 1 THEN 2 END; END;SELECT 5",
         {"CREATE TRIGGER t BEFORE INSERT ON a BEGIN SELECT CASE WHEN 1 THEN 2 END; END", "SELECT 5"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const scanner::StatementSpan& s : scanner::splitStatements(c.sql)) {
            // A span holds positions and no text, so the statement is cut from the script again.
            // The end is exclusive, which makes the length end - begin.
            std::string text(std::string_view(c.sql).substr(s.begin, s.end - s.begin));
            // Spans can carry the white space around a statement. It is trimmed here so that the
            // rows need not spell it out.
            const auto b = text.find_first_not_of(" \t\n"), e = text.find_last_not_of(" \t\n");
            // For a blank span both searches give npos, and substr would throw on it. Since e is
            // the index of the last character kept, the length needs the + 1.
            if (b != std::string::npos) got.push_back(text.substr(b, e - b + 1));
        }
        // Comparing whole vectors also catches a statement split in two or two run together.
        EXPECT_EQ(got, c.statements) << c.name;
    }
    bool unterminated = false;
    scanner::splitStatements("SELECT 1; SELECT 'open", &unterminated);
    EXPECT_TRUE(unterminated);
    scanner::splitStatements("SELECT 1; /* closed */ SELECT 'x'", &unterminated);
    // The flag still holds true from the call before, so this passes only if splitStatements
    // itself writes false for a text that ends outside quotes and comments.
    EXPECT_FALSE(unterminated);
}

}  // namespace

// A body that reads as the whole text again ("WHILE0 x", found by fuzz_sql)
// once recursed until the stack overflowed; past a few nestings the text goes
// to the grammars, which refuse this one.
TEST(SqlRoutines, ABodyThatIsTheWholeTextAgainEnds) {
    // Getting as far as the checks is half of the test: a stack overflow would end the process,
    // and no EXPECT could report it.
    for (const char* sql : {"WHILE0 x", "WHILE0NUNCTION g(a)"}) {
        const scanner::SqlReading r = scanner::readSql(sql);
        EXPECT_EQ(r.grammar, scanner::Grammar::None) << sql;
        // The wording is left open; a refusal just has to come with some reason.
        EXPECT_FALSE(r.error.empty()) << sql;
    }
}
