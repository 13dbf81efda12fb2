// What a rule or a name means does not depend on the other languages of the
// scan: the shipped catch-alls for unresolved calls stay within Python; and
// each language's syntax errors are told at the first one's line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scanner/tests/HostRun.h"

namespace fs = std::filesystem;

namespace {

using scanner::testing::HostRun;

class LanguageCli : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("virodu-language-" + std::to_string(getpid()) + "-" + info->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    HostRun run(const std::string& args) { return scanner::testing::runHost(VIRODU_HOST_PATH, args, dir_, dir_); }

    fs::path dir_;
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
