// Types and string values of Python expressions, as a careful reader finds
// them without running the code: names through their bindings (the last one
// before the use in the same scope, else the first; the last one in an
// enclosing scope), imports through the scanned modules and otherwise as
// dotted library names, calls through the scanned definitions and the shared
// return-type table. Read-only over the units; one resolver per translate
// call, so several run at once. Each question has a budget, so that cyclic or
// explosive definitions (a = b + b; b = a + a) end as unknown.
#pragma once
#include "scanner/frontend/StringFold.h"
#include "scanner/python/BindingMemo.h"
#include "scanner/python/Unit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace scanner::python {

// The scanned modules by name, built by link. Every file is known by its
// dotted path from the scanned root, and also by each tail of it that starts
// in a folder which is no package (no __init__.py): such a folder is where
// Python may start (src/app/db.py is also app.db; scripts/db.py is also db),
// while django/db/backends/sqlite3/ never stands for the library sqlite3. An
// import takes the file whose full name it is, else the one in the
// importer's own folder, else the first in sorted order.
class ModuleIndex {
public:
    explicit ModuleIndex(const std::vector<const PythonUnit*>& units = {});
    const PythonUnit* find(const std::string& module, const PythonUnit* from) const;

private:
    std::unordered_map<std::string, std::vector<const PythonUnit*>> byName_;
};

// What an expression is.
struct Value {
    enum Kind { Unknown, Path, Module, Instance, ClassObject, Function, Member };
    Kind kind = Unknown;
    // Path: the dotted name. Instance and ClassObject: the type's package and
    // class. Function: its module, class ("" for a plain function) and name.
    // Member: an attribute `name` of an instance of package.className.
    std::string package;
    std::string className;
    std::string name;
    const PythonUnit* unit = nullptr;  // the scanned module, class or function
    Index scope = kNone;
};

// A call as the model shows it.
struct Callee {
    std::string text;
    std::string package;
    std::string className;
    Value returns;
    // The scanned function that the call runs (for a class, its __init__),
    // and whether the call passes its receiver as the first parameter.
    Value function;
    bool bound = false;
};

class Resolver {
public:
    // `asked`: Most for one resolver asked about the whole program's
    // bindings, AFew for one asked on behalf of a file.
    explicit Resolver(const ModuleIndex& modules, Asked asked = Asked::AFew)
        : modules_(modules), values_(asked), strings_(asked) {}

    // `order` is the statement that asks: names bound later in the same scope
    // do not count unless nothing came before.
    Value valueOf(const PythonUnit& u, Index scope, Index expr, std::int32_t order);
    frontend::FoldedString fold(const PythonUnit& u, Index scope, Index expr, std::int32_t order);
    Callee callee(const PythonUnit& u, Index scope, Index call, std::int32_t order);

    // A binding and where it stands.
    struct Found {
        const PythonUnit* unit = nullptr;
        Index scope = kNone;
        const Binding* binding = nullptr;
    };
    Found lookup(const PythonUnit& u, Index scope, std::string_view name, std::int32_t order) const;
    // The binding that an imported name stands for in its scanned module
    // (through re-exports), else the import itself.
    Found imported(const Found& f);
    // A module's or scanned class's attribute, for an object that valueOf gave.
    Found member(const Value& object, const std::string& name);

private:
    bool enter();
    void leave() { --depth_; }
    Found moduleMember(const PythonUnit& m, std::string_view name) const;
    Found classMember(const PythonUnit& u, Index cls, std::string_view name, Value* externalBase);
    Value bindingValue(const Found& f);
    frontend::FoldedString bindingString(const Found& f);
    Value pathValue(const std::string& path, const PythonUnit* from);
    Value attribute(const Value& v, const std::string& name);
    Value typeOf(const PythonUnit& u, Index scope, Index annotation, std::int32_t order);
    Value functionReturn(const PythonUnit& u, Index fn);
    Value memberValue(const Value& member);
    Value superOf(const PythonUnit& u, Index scope);
    frontend::FoldedString attributeString(const Value& object, const std::string& name);

    Value bindingValueUncached(const Found& f);
    frontend::FoldedString bindingStringUncached(const Found& f);

    const ModuleIndex& modules_;
    int depth_ = 0;
    long steps_ = 0;
    // Answers per binding, kept for the file's translation: a name is asked
    // about at every use. An answer cut short by the budget or by a cycle is
    // not kept (failures_ counts those).
    long failures_ = 0;
    // A kept answer numbers its texts and its unit: link's resolver keeps an
    // answer for most bindings of the program, and they name the same
    // modules and classes over and over (24 bytes an answer, where pointers
    // took 40).
    struct Kept {
        std::uint32_t package;
        std::uint32_t className;
        std::uint32_t name;
        std::uint32_t unit;
        Index scope;
        Value::Kind kind;
    };
    static_assert(sizeof(Kept) == 24, "a kept answer's fields are packed");
    Kept keep(const Value& v);
    Value restore(const Kept& k) const;
    std::unordered_map<std::string, std::uint32_t> nameIndex_;
    std::vector<const std::string*> names_;  // by number, the keys of nameIndex_
    std::unordered_map<const PythonUnit*, std::uint32_t> unitIndex_;
    std::vector<const PythonUnit*> units_;  // by number
    BindingMemo<Kept> values_;
    BindingMemo<frontend::FoldedString> strings_;
    std::unordered_set<const Binding*> busy_;  // the bindings whose value is being found
};

}  // namespace scanner::python
