// What read keeps of a statement that is evaluated only for its calls: the
// expressions that hold no call go, and what link and translate read of the
// rest (a value bound to a name, a call's callee and arguments, the way down
// to a call) still gives the same nodes.
#include "scanner/python/Reader.h"
#include "scanner/python/tests/ModelText.h"

#include <gtest/gtest.h>

namespace scanner::python::testing {
namespace {

struct Kept {
    const char* name;
    const char* source;
    std::size_t exprs;  // what the unit keeps
    std::size_t pool;   // the bytes of the texts that those and the bindings name
};

const Kept kKept[] = {
    {"docstring, a condition of names, numbers and attributes", "\"\"\"Doc.\"\"\"\nif a.b > 1 and c[d]:\n    pass\n", 0, 0},
    {"an assignment's target and an unbound value", "o.x[k] = 1\n", 0, 0},
    {"a decorator and a default with no call", "@property\ndef f(self, a=None):\n    pass\n", 0, 6},
    {"a value bound to a name is kept whole", "x = a.b\n", 2, 3},
    // The `and` and the call with its callee and argument; c.d goes.
    {"a condition keeps its way down to a call", "if f(a.b) and c.d:\n    pass\n", 5, 3},
    {"a subscript of a call keeps the call alone", "f()[k.l]\n", 3, 1},
};

TEST(PythonReach, ReadKeepsWhatCanBeRead) {
    for (const Kept& k : kKept) {
        const auto unit = readPython({"a.py", k.source});
        EXPECT_EQ(unit->exprs.size(), k.exprs) << k.name;
        EXPECT_EQ(unit->pool.size(), k.pool) << k.name;
    }
}

// What a unit keeps of its file's text: the source that translate may show.
struct Shown {
    const char* name;
    const char* source;
    const char* text;
};

const Shown kShown[] = {
    {"a callee and arguments that are names show none", "f(a, b)\n", ""},
    {"a method shows its receiver", "o.m(x)\n", "o"},
    {"*args and **kwargs show their name", "f(*xs, **kw)\n", "xskw"},
    {"an argument that is no name shows its source", "f(a.b, 'q', g(x))\n", "a.b'q'g(x)"},
    {"a callee that is neither a name nor an attribute", "fs[0](x)\n", "fs[0]"},
};

TEST(PythonReach, ReadKeepsTheSourceThatCanBeShown) {
    for (const Shown& k : kShown) EXPECT_EQ(readPython({"a.py", k.source})->text, k.text) << k.name;
}

struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> nodes;
};

const Case kCases[] = {
    {"calls of a cut condition, in order",
     "import sqlite3\nc = sqlite3.connect('x')\nif (f(x.y) if a.b else g()) + h.i and c.execute('SELECT 1'):\n    pass\n",
     {"call connect [sqlite3:] @2 target=sqlite3 args=(\"x\")", "call f [(python):] @3 args=(<x.y>)", "call g [(python):] @3 args=()",
      "call execute [sqlite3:Connection] @3 target=c args=(\"SELECT 1\")"}},
    {"a name bound inside a cut condition keeps its value",
     "import sqlite3\nif (c := sqlite3.connect('x')) and n > 1:\n    c.execute('SELECT 2')\n",
     {"call connect [sqlite3:] @2 target=sqlite3 args=(\"x\")", "call execute [sqlite3:Connection] @3 target=c args=(\"SELECT 2\")"}},
    {"a container in a cut statement stays a node", "[g(v) for v in w.z]\nlambda: 0\n",
     {"{124 @1 call g [(python):] @1 args=(v)}", "{124 @2}"}},
    {"a target's call and the text its argument is bound to",
     "import sqlite3\nq = 'SELECT ' + 'x'\nc = sqlite3.connect('d')\nrows[c.execute(q)] = 1\n",
     {"call connect [sqlite3:] @3 target=sqlite3 args=(\"d\")", "call execute [sqlite3:Connection] @4 target=c args=(\"SELECT x\")"}},
};

TEST(PythonReach, CutStatementsGiveTheirNodes) {
    for (const Case& c : kCases) EXPECT_EQ(nodeLines({{"a.py", c.source}}), c.nodes) << c.name;
}

}  // namespace
}  // namespace scanner::python::testing
