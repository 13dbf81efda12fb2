// A scope's bindings by name, as link's lookups find them: every binding of
// the name in that scope alone, in source order, whatever the names beside it.
#include "scanner/python/Reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scanner::python {
namespace {

constexpr const char* kSource = R"(ab = 1
a = f()
b = 2
a += g()
import a.b as c
def a():
    x = 1
    a = 2
class K:
    a = 3
)";

struct Case {
    int scope;  // 0 the module, 1 function a, 2 class K
    const char* name;
    std::vector<BindingKind> kinds;  // in source order
};

const Case kCases[] = {
    {0, "a", {BindingKind::Assign, BindingKind::AugAdd, BindingKind::Def}},
    {0, "ab", {BindingKind::Assign}},
    {0, "b", {BindingKind::Assign}},
    {0, "c", {BindingKind::Import}},
    {0, "K", {BindingKind::Class}},
    {0, "x", {}},
    {0, "", {}},
    {0, "abc", {}},
    {1, "a", {BindingKind::Assign}},
    {1, "x", {BindingKind::Assign}},
    {1, "ab", {}},
    {2, "a", {BindingKind::Assign}},
};

TEST(PythonScopeNames, EachNamesBindingsInSourceOrder) {
    const auto unit = readPython({"m.py", kSource});
    ASSERT_EQ(unit->scopes.size(), 3u);
    for (const Case& c : kCases) {
        const Scope& scope = unit->scopes[static_cast<std::size_t>(c.scope)];
        std::vector<BindingKind> kinds;
        std::int32_t order = -1;
        for (const Index i : unit->bindingsNamed(scope, c.name)) {
            const Binding& b = unit->bindingsOf(scope)[static_cast<std::size_t>(i)];
            EXPECT_EQ(unit->str(b.name), c.name);
            EXPECT_GT(b.order, order) << c.name;
            order = b.order;
            kinds.push_back(b.kind);
        }
        EXPECT_EQ(kinds, c.kinds) << "scope " << c.scope << " name '" << c.name << "'";
    }
}

}  // namespace
}  // namespace scanner::python
