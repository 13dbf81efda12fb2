// Splitting .sql files: one statement per SQL statement, each at the line and
// column of its first token, whatever comments and quotes hold.
#include <gtest/gtest.h>

#include "scanner/sqlfile/SqlFileFrontEnd.h"

namespace {

// Matched against the whole message, so any change to the splitter's wording fails both
// unterminated cases. An open quote still gives its statement, with the text up to the end of the
// file, while an open comment gives none.
constexpr const char* kUnterminated = "a quote or comment that never closes; read to the end of the file";

TEST(SqlFile, OneStatementPerStatementAtItsFirstToken) {
    const struct {
        const char* name;
        const char* sql;
        std::vector<std::string> statements;  // "line:column: text"
        const char* warning;                  // "" for none
    } cases[] = {
        {"comments and blank lines before",
         "-- the schema\n\nCREATE TABLE a (id int);\n\n/* seed */ INSERT INTO a VALUES (1);\n  SELECT 1 -- tail\n",
         {"3:1: CREATE TABLE a (id int)", "5:12: INSERT INTO a VALUES (1)", "6:3: SELECT 1 -- tail"}, ""},
        {"semicolons inside quotes, comments and function bodies",
         "INSERT INTO t VALUES ('a;b', \"c;d\");\n/* x; y */ CREATE FUNCTION f() RETURNS int AS $body$ BEGIN; "
         "RETURN 1; END $body$ LANGUAGE plpgsql;\nSELECT 2",
         {"1:1: INSERT INTO t VALUES ('a;b', \"c;d\")", "2:68: SELECT 1", "3:1: SELECT 2"},
         ""},
        {"empty statements and a file of comments", ";;\n-- only\n/* a /* nested */ comment */ ;", {}, ""},
        {"other dialects split too", "SELECT `x` FROM `t` LIMIT 1, 2;\n\xC3\xA9 SELECT 1;",
         {"1:1: SELECT `x` FROM `t` LIMIT 1, 2", "2:1: \xC3\xA9 SELECT 1"}, ""},
        {"MySQL # comments, a piece of nothing else included", "# one;\n#GRANT ALL ON x.* TO y;\nSELECT 1 # tail\n",
         {"3:1: SELECT 1 # tail"}, ""},
        {"columns count characters", "/* \xC3\xA9\xC3\xA9 */ SELECT 1", {"1:10: SELECT 1"}, ""},
        {"unterminated quote runs to the end",
         "SELECT 1;\nINSERT INTO t VALUES ('x;y');\nSELECT 'open; to the end",
         {"1:1: SELECT 1", "2:1: INSERT INTO t VALUES ('x;y')", "3:1: SELECT 'open; to the end"},
         kUnterminated},
        {"unterminated comment", "SELECT 1; /* never closed; SELECT 2", {"1:1: SELECT 1"},
         kUnterminated},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that a warning from one can't be counted in the next.
        std::vector<scanner::frontend::Warning> warnings;
        std::vector<std::string> got;
        for (const auto& s : scanner::sqlfile::splitSqlFile(c.sql, warnings)) {
            EXPECT_EQ(s.type, 16) << c.name;
            got.push_back(std::to_string(s.line) + ":" + std::to_string(s.column) + ": " + s.sql);
        }
        // Compares whole lists, so a missing, extra or reordered statement fails as well as a
        // wrong place or text.
        EXPECT_EQ(got, c.statements) << c.name;
        if (*c.warning) {
            // ASSERT and not EXPECT: with no warnings, the next line would read past the end of an
            // empty vector. A failure here also ends the test before the remaining cases.
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            EXPECT_EQ(warnings[0].message, c.warning) << c.name;
        } else {
            // The streamed message is evaluated only when the check fails, and then warnings[0]
            // exists.
            EXPECT_TRUE(warnings.empty()) << c.name << ": " << warnings[0].message;
        }
    }
}

// A trigger's own statement stops before BEGIN. A body's places are those of the file: in the
// Oracle case the sequence read in the assignment becomes a SELECT at 3:16, where "s_seq" stands.
// The quoted PostgreSQL function gives only its body's statements, with the doubled quotes of
// ''x'' undone but the lines still counted from the file's start.
TEST(SqlFile, ATriggerGivesItselfAndEachStatementOfItsBodyAtItsLine) {
    const struct {
        const char* name;
        const char* sql;
        std::vector<std::string> statements;  // "line:column: text"
    } cases[] = {
        {"SQLite trigger",
         "CREATE TRIGGER t AFTER DELETE ON books\nBEGIN\n  DELETE FROM links WHERE book = OLD.id;\n"
         "  UPDATE stats SET n = n - 1;\nEND;\nSELECT 1;",
         {"1:1: CREATE TRIGGER t AFTER DELETE ON books", "3:3: DELETE FROM links WHERE book = OLD.id",
          "4:3: UPDATE stats SET n = n - 1", "6:1: SELECT 1"}},
        {"Oracle trigger and /",
         "CREATE TRIGGER \"s\" BEFORE INSERT ON \"users\" FOR EACH ROW\nBEGIN\n  :NEW.\"id\" := \"s_seq\".nextval;\n"
         "END;\n/\nCREATE INDEX i ON \"users\" (\"id\");",
         {"1:1: CREATE TRIGGER \"s\" BEFORE INSERT ON \"users\" FOR EACH ROW", "3:16: SELECT \"s_seq\".nextval",
          "6:1: CREATE INDEX i ON \"users\" (\"id\")"}},
        {"PostgreSQL function in a quoted string",
         "CREATE FUNCTION f() RETURNS int AS '\n  UPDATE t SET a = ''x'';\n  SELECT 1;\n' LANGUAGE sql;",
         {"2:3: UPDATE t SET a = 'x'", "3:3: SELECT 1"}},
        {"SQL Server batches", "CREATE TABLE [a] (x int)\nGO\nDROP TABLE [a]\nGO\n",
         {"1:1: CREATE TABLE [a] (x int)", "3:1: DROP TABLE [a]"}},
    };
    for (const auto& c : cases) {
        std::vector<scanner::frontend::Warning> warnings;
        std::vector<std::string> got;
        for (const auto& s : scanner::sqlfile::splitSqlFile(c.sql, warnings))
            got.push_back(std::to_string(s.line) + ":" + std::to_string(s.column) + ": " + s.sql);
        EXPECT_EQ(got, c.statements) << c.name;
        // Splitting a body, even one held in a quoted string, must not report an unclosed quote.
        EXPECT_TRUE(warnings.empty()) << c.name;
    }
}

}  // namespace
