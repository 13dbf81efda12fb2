// Input that no one writes on purpose: deep nesting, binary bytes, a huge
// file. The front end must give a model (with a warning where it cut), never
// crash or run out of stack.
#include "scanner/python/tests/ModelText.h"

#include <gtest/gtest.h>

#include "scanner/frontend/ParseBudget.h"

namespace scanner::python::testing {
namespace {

TEST(PythonRobustness, DeepNestingIsCutWithAWarning) {
    // Deep nesting is the front end's to cut: no clock may cut it first on a busy machine.
    const scanner::frontend::ScopedParseBudget unlimited(scanner::frontend::kNoParseBudget);
    const std::size_t depth = 100000;
    const std::string parens = "x = " + std::string(depth, '(') + "f()" + std::string(depth, ')') + "\n";
    const std::string calls = [&] {
        std::string s = "y = ";
        for (std::size_t i = 0; i < depth; ++i) s += "g(";
        return s + std::string(depth, ')') + "\n";
    }();
    const std::string blocks = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += std::string(static_cast<std::size_t>(i), ' ') + "if a:\n";
        return s + std::string(2000, ' ') + "pass\n";
    }();
    for (const std::string& src : {parens, calls, blocks}) {
        const auto model = translateLast({{"deep.py", src + "z = h('SELECT 1')\n"}});
        ASSERT_FALSE(model.warnings.empty()) << src.substr(0, 20);
        EXPECT_NE(model.warnings.front().message.find("nesting"), std::string::npos);
        // What follows the deep part is read as usual.
        ASSERT_FALSE(model.statements.empty());
        const auto& last = model.statements.back();
        ASSERT_EQ(last.nodes.size(), 1u) << src.substr(0, 20);
        EXPECT_EQ(nodeText(last.nodes[0]), "call h [(python):] @" + std::to_string(last.line) + " args=(\"SELECT 1\")");
    }
}

// A module whose parse runs out of time is read as empty; a file that
// imports from it still gets its model.
TEST(PythonRobustness, AnImportOfAFileOutOfTimeFindsNothingInIt) {
    const scanner::frontend::ScopedParseBudget tight({1, 1});
    std::string slow = "X = 'SELECT 1'\n";
    while (slow.size() < (4u << 20)) slow += "y = f(a, [b, {c: d}], *e)\n";
    const auto lines = nodeLines({{"slow.py", slow},
                                  {"a.py", "import slow\nfrom slow import X\nslow.run(X)\n"}});
    EXPECT_EQ(lines, std::vector<std::string>{"call run [slow:] @3 target=slow args=(X)"});
}

TEST(PythonRobustness, BinaryBytesAndAHugeFileGiveAModel) {
    std::string binary;
    for (int i = 0; i < 1 << 16; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    const auto garbage = translateLast({{"bin.py", binary}});
    EXPECT_TRUE(garbage.syntaxErrors);

    std::string huge;
    const std::string line = "cur.execute('SELECT * FROM t WHERE a = %s' % (x,), {'k': [1, 2, 3]})\n";
    while (huge.size() < (10u << 20)) huge += line;
    const auto model = translateLast({{"huge.py", huge}});
    EXPECT_EQ(model.statements.size(), huge.size() / line.size());
    EXPECT_EQ(nodeText(model.statements.back().nodes.at(0)),
              "call execute [(python):] @" + std::to_string(model.statements.size()) +
                  " target=cur args=(\"SELECT * FROM t WHERE a = ?\", <{'k': [1, 2, 3]}>)");
}

}  // namespace
}  // namespace scanner::python::testing
