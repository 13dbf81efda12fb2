// What a rule or a name means does not depend on the other languages of the
// scan: the shipped catch-alls for unresolved calls stay within Python; a
// module's or package's name does not depend on where the scan starts; and
// each language's syntax errors are told at the first one's line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/tests/CliTest.h"

namespace fs = std::filesystem;

namespace {

using scanner::testing::HostRun;

class LanguageCli : public scanner::testing::CliTest {
protected:
    HostRun run(const std::string& args) { return runHere(args); }
};

// ActiveMQ's Executor.execute(Runnable) on a receiver of unknown type met the
// Python catch-all and gave an unparsed text; a Python cursor of unknown
// type still meets it.
TEST_F(LanguageCli, CatchAllsForUnresolvedCallsStayWithinPython) {
    write("src/Pool.java",
          "class Pool {\n"
          "    void start(Object owner) {\n"
          "        owner.executor().execute(() -> work());\n"
          "        owner.executor().execute(\"SELECT * FROM java_jobs\");\n"
          "    }\n"
          "}\n");
    write("src/jobs.py",
          "def run(cursor):\n"
          "    cursor.execute(\"SELECT * FROM py_jobs\")\n"
          "    cursor.executemany(\"INSERT INTO py_log VALUES (?)\", [])\n");
    const HostRun r = run("--verbose --format json src");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"py_jobs\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\": \"py_log\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("java_jobs"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"unparsed\": []"), std::string::npos) << r.out;
    // The plug-in's log names the language of a call that no rule meets.
    EXPECT_NE(r.err.find("No matches. | (java)..execute"), std::string::npos) << r.err;
}

// The wrappers' names show what the front ends name a module or package by.
TEST_F(LanguageCli, NamesAreTheSameFromEveryStart) {
    write("shop/pyproject.toml", "");
    write("shop/src/shop/__init__.py", "");
    write("shop/src/shop/db.py",
          "import sqlite3\n"
          "class Session:\n"
          "    def run(self, sql):\n"
          "        return sqlite3.connect('x').execute(sql)\n");
    write("shop/go.mod", "module example.com/shop\n");
    write("shop/store/store.go",
          "package store\n\nimport \"database/sql\"\n\n"
          "type Store struct{ db *sql.DB }\n\n"
          "func (s *Store) run(q string) { s.db.Exec(q) }\n\n"
          "func (s *Store) Orders() { s.run(\"SELECT * FROM orders\") }\n");
    const char* python = "\"function\": \"shop.db.Session.run\"";
    const char* go = "\"function\": \"example.com/shop/store.Store.run\"";
    const struct {
        const char* start;
        std::vector<const char*> wrappers;
    } cases[] = {
        {"shop", {python, go}},
        {"shop/src", {python}},
        {"shop/src/shop", {python}},
        {"shop/store", {go}},
    };
    for (const auto& c : cases) {
        const HostRun r = run(std::string("--format json ") + c.start);
        EXPECT_EQ(r.status, 0) << c.start << "\n" << r.err;
        for (const char* w : c.wrappers) EXPECT_NE(r.out.find(w), std::string::npos) << c.start << ": " << w << "\n" << r.out;
    }
}

TEST_F(LanguageCli, ASyntaxErrorWarningGivesTheFirstErrorsLine) {
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"A.java", "class A {\n  void f() {\n    int x = ;\n  }\n  void g( {}\n}\n"},
        {"a.py", "import os\n\ndef f(:\n    pass\ndef g(:\n"},
        {"a.go", "package a\n\nvar = 1\n\nfunc g( {}\n"},
    };
    for (const auto& c : cases) write(std::string("src/") + c.file, c.text);
    const HostRun r = run("src");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& c : cases) {
        const std::string line = std::string("virodu: ") + c.file + ":3: warning: syntax errors, the first on this line";
        EXPECT_NE(r.err.find(line), std::string::npos) << c.file << "\n" << r.err;
    }
}

}  // namespace
