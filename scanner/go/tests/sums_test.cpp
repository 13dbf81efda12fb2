// A sum of string literals alone is read as one expression (a Sum) in place
// of the chain of Concats it stands for, yet must give what that chain
// gives: each program below is scanned once as written and once with its
// sums' first part in parentheses, which the reader keeps as a chain, and the
// two models must agree node for node, value for value, on both sides of
// the resolver's reach (kMaxChain) and of the reader's (kMaxDepth).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/frontend/RunFrontEnd.h"
#include "scanner/go/FrontEnd.h"

namespace {

namespace fe = scanner::frontend;

const fe::SqlCalls& sqlCalls() {
    static const fe::SqlCalls calls = [] {
        fe::SqlCalls c;
        c["Exec"].push_back({"database/sql", "DB", 1});
        return c;
    }();
    return calls;
}

void dump(const fe::Node& n, std::string& out) {
    out += std::to_string(n.kind) + " " + n.text + " [" + n.package + "." + n.className + "] @" +
           std::to_string(n.line) + ":" + std::to_string(n.column) + (n.unknownText ? " unknown" : "");
    for (const std::string& a : n.alternatives) out += " | " + a;
    if (n.target) {
        out += " target=(";
        dump(*n.target, out);
        out += ")";
    }
    out += " args=(";
    for (const fe::Node& a : n.arguments) {
        dump(a, out);
        out += "; ";
    }
    out += ")";
}

// Every file's model, statement by statement.
std::string scan(const std::vector<fe::SourceFile>& files) {
    auto front = scanner::go::makeGoFrontEnd();
    front->setSqlCalls(&sqlCalls());
    std::string out;
    for (const fe::FileModel& m : fe::runFrontEnd(*front, files)) {
        for (const fe::Statement& s : m.statements) {
            out += std::to_string(s.type) + "@" + std::to_string(s.line) + " " + s.sql;
            for (const std::string& a : s.alternatives) out += " | " + a;
            for (const fe::Node& n : s.nodes) {
                out += "\n  ";
                dump(n, out);
            }
            out += "\n";
        }
        for (const fe::Warning& w : m.warnings) out += "warning@" + std::to_string(w.line) + " " + w.message + "\n";
        out += "--\n";
    }
    return out;
}

// "s0 " + "s1 " + ... of `parts` parts; the first in parentheses when
// `chain`, so that no sum within is of literals alone.
std::string sum(int parts, bool chain, const char* prefix = "s") {
    std::string s;
    for (int i = 0; i < parts; ++i) {
        const std::string part = std::string("\"") + prefix + std::to_string(i) + " \"";
        s += (i ? " + " : "") + (i == 0 && chain ? "(" + part + ")" : part);
    }
    return s;
}

// A program that passes a sum to a configured call, whose text the flow
// gives, and to a library's call, whose text the resolver folds, in each way
// that reads it: at once, through a local that a loop appends to, through a package
// constant of its own file and of another file, through an imported
// package's constant and through a function's result; and as a raw string.
std::vector<fe::SourceFile> program(int parts, bool chain) {
    const std::string s = sum(parts, chain);
    return {
        {"p/consts.go", "package p\nconst Long = " + s + "\nvar Raw = `r0 ` + " + sum(parts, chain, "r") + "\n"},
        {"p/use.go", "package p\nimport (\"database/sql\"; \"fmt\")\n"
                     "func text() string { return " + s + " }\n"
                     "func f(db *sql.DB, n int) {\n"
                     "  db.Exec(" + s + ")\n  fmt.Println(" + s + ")\n"
                     "  db.Exec(Long); fmt.Println(Long)\n  db.Exec(Raw); fmt.Println(Raw)\n  db.Exec(text())\n"
                     "  q := " + s + "\n  fmt.Println(q)\n  for i := 0; i < n; i++ { q += \"x\" }\n  db.Exec(q)\n"
                     "  db.Exec(" + s + " + Long)\n  fmt.Println(" + s + " + Long)\n"
                     "}\n"},
        {"q/use.go", "package q\nimport (\"database/sql\"; \"example.com/p\"; \"fmt\")\n"
                     "func g(db *sql.DB) { db.Exec(p.Long); fmt.Println(p.Long); db.Exec(p.Long + p.Long) }\n"},
    };
}

TEST(GoSums, ReadAsOneGiveWhatTheirChainsGive) {
    // 32 and 33 stand at the resolver's reach; 200 past the copies that
    // other files read; 500 past the reader's, where both read as chains.
    for (int parts : {2, 5, 31, 32, 33, 34, 40, 200, 500}) {
        const std::string asSum = scan(program(parts, false));
        EXPECT_EQ(asSum, scan(program(parts, true))) << parts << " parts";
        // The texts come whole to the calls that read them at once.
        if (parts <= 200) {
            EXPECT_NE(asSum.find(" s" + std::to_string(parts - 1) + " "), std::string::npos) << parts;
        }
    }
}

}  // namespace
