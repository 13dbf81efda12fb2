/*
 * Works out, without running anything, what a Python expression evaluates to: its type or object
 * (valueOf), the function a call reaches (callee) and the text it spells (fold). An expression
 * leads to a name, lookup finds its binding, and bindingValue or bindingString evaluates the
 * binding's own expression, which can lead to further names, also across modules through
 * ModuleIndex and pathValue. Where the scanned sources end, a dotted path is looked up in the
 * library table. The recursion shares one depth and step budget through enter and leave, and
 * results reached without a failure are cached per binding.
 */
#include "scanner/python/Resolve.h"

#include "scanner/frontend/LibraryTypes.h"
#include "scanner/python/Names.h"
#include "scanner/python/Strings.h"

#include <climits>
#include <unordered_set>

namespace scanner::python {
namespace {

using frontend::FoldedString;

constexpr int kMaxDepth = 48;
// Depth alone does not bound the work: a function with two returns that each call it again doubles
// the branches at every level. This caps the enter calls of one outermost query.
constexpr long kMaxSteps = 20000;
constexpr std::string_view kLanguage = "python";

// Python's convention: a class's name is capitalised. Where the table is
// silent, a call of such a name is taken to construct that class.
bool looksLikeClass(std::string_view name) { return !name.empty() && name[0] >= 'A' && name[0] <= 'Z'; }

// Splits at the last dot: "a.b.c" gives "a.b" and "c", and a name without a dot gives an empty
// parent. parent must not be the same string as path, since it is written before last is read from
// path.
void split(const std::string& path, std::string& parent, std::string& last) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        parent.clear();
        last = path;
    } else {
        parent = path.substr(0, dot);
        last = path.substr(dot + 1);
    }
}

Value instance(std::string package, std::string className) {
    Value v;
    v.kind = Value::Instance;
    v.package = std::move(package);
    v.className = std::move(className);
    return v;
}

Value fromTable(std::string_view package, std::string_view className, std::string_view method) {
    auto t = frontend::libraryReturnType(kLanguage, {package, className}, method);
    if (!t) return {};
    return instance(std::string(t->package), std::string(t->className));
}

// A library object that a module holds (django.db.connection) is a row of the
// table whose method is the object's name.
Value libraryObject(const std::string& path) {
    std::string parent, last;
    split(canonicalName(path), parent, last);
    if (parent.empty()) return {};
    return fromTable(parent, "", last);
}

std::string dirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Files each unit under its full module name and under the tails that start in a folder without an
// __init__.py, as such a folder may be an import root. For src/app/db.py, with an __init__.py in
// src/app but not in src, the names are "src.app.db" and "app.db", but not "db". The index keeps
// pointers, so the units must outlive it.
ModuleIndex::ModuleIndex(const std::vector<const PythonUnit*>& units) {
    std::unordered_set<std::string> packages;  // folders that hold an __init__.py
    for (const PythonUnit* u : units) {
        const std::string& p = u->path;
        if (p == "__init__.py" || (p.size() > 12 && p.compare(p.size() - 12, 12, "/__init__.py") == 0))
            packages.insert(dirOf(p));
    }
    for (const PythonUnit* u : units) {
        const std::string& m = u->module;
        if (m.empty()) continue;
        byName_[m].push_back(u);
        // The tail after k components starts in the folder of those components.
        std::string folder;
        for (std::size_t dot = m.find('.'); dot != std::string::npos; dot = m.find('.', dot + 1)) {
            folder = m.substr(0, dot);
            for (char& c : folder)
                if (c == '.') c = '/';
            if (!packages.count(folder)) byName_[m.substr(dot + 1)].push_back(u);
        }
    }
}

// An exact full name beats a tail. Among tails a module in the importer's own folder wins, then
// the unit that came first in the constructor's list, so that list's order decides ties. A null
// from skips the folder test.
const PythonUnit* ModuleIndex::find(const std::string& module, const PythonUnit* from) const {
    auto it = byName_.find(module);
    if (it == byName_.end()) return nullptr;
    for (const PythonUnit* u : it->second)
        if (u->module == module) return u;
    if (from) {
        const std::string dir = dirOf(from->path);
        for (const PythonUnit* u : it->second)
            if (dirOf(u->path) == dir) return u;
    }
    return it->second.front();
}

// A successful enter needs one leave; a failed one has already restored the depth, so its caller
// must not call leave. failures_ only grows, so comparing it before and after a call tells whether
// anything below was cut short. Steps restart at each outermost call.
bool Resolver::enter() {
    if (depth_ == 0) steps_ = 0;
    ++depth_;
    ++steps_;
    if (depth_ > kMaxDepth || steps_ > kMaxSteps) {
        --depth_;
        ++failures_;
        return false;
    }
    return true;
}

// order is the position of the use. In the starting scope the last listed binding with a smaller
// order wins: with bindings at 3, 8 and 12, a use at 10 gets 8, and a use at 2 falls back to the
// first, 3. An enclosing scope gives its last binding, as an inner function usually runs after the
// outer assignments are done.
Resolver::Found Resolver::lookup(const PythonUnit& u, Index scope, std::string_view name, std::int32_t order) const {
    // A module whose parse ran out of time has no scopes at all: an import
    // of it finds nothing in it.
    if (u.scopes.empty()) return {};
    bool first = true;
    for (Index s = scope; s != kNone; s = u.scopes[s].parent) {
        const Scope& sc = u.scopes[s];
        // A function does not see the names of the class it is defined in.
        if (!first && sc.kind == ScopeKind::Class) continue;
        if (const View<Index> named = u.bindingsNamed(sc, name); !named.empty()) {
            const View<Binding> bindings = u.bindingsOf(sc);
            const Binding* pick = &bindings[named.front()];
            if (first) {
                for (Index i : named)
                    if (bindings[i].order < order) pick = &bindings[i];
            } else {
                pick = &bindings[named.back()];
            }
            return {&u, s, pick};
        }
        first = false;
    }
    return {};
}

// Scope 0 is the module itself, and INT_MAX puts the use after its bindings, so an importer sees
// the final one.
Resolver::Found Resolver::moduleMember(const PythonUnit& m, std::string_view name) const {
    return lookup(m, 0, name, INT_MAX);
}

// The binding of `name` in class `cls` (class level or assigned to self in
// any method, the first one that gives a type or a value winning), then in
// its scanned bases. The first base outside the scanned sources goes to
// `externalBase`.
Resolver::Found Resolver::classMember(const PythonUnit& u, Index cls, std::string_view name, Value* externalBase) {
    if (!enter()) return {};
    const Scope& sc = u.scopes[cls];
    Found result;
    if (const View<Index> named = u.bindingsNamed(sc, name); !named.empty()) {
        result = {&u, cls, &u.bindingsOf(sc)[named.back()]};
    } else {
        // Reached only when the class body does not bind the name. With self.conn = 0 in one
        // method and self.conn = connect() in another, the literal is held as a fallback and the
        // call is returned, since valueOf gives nothing for a literal.
        for (const Binding& b : u.selfAttributesOf(sc)) {
            if (u.str(b.name) != name) continue;
            Found f{&u, b.scope, &b};
            if (!result.binding) result = f;
            if (b.annotation != kNone || (b.expr != kNone && u.exprs[b.expr].kind != ExprKind::Literal)) {
                result = f;
                break;
            }
        }
    }
    if (!result.binding) {
        for (Index base : u.basesOf(sc)) {
            // Bases are evaluated in the scope around the class, where the class statement stands.
            // The search goes depth first, left to right, and a class that inherits from itself
            // ends at the enter bound.
            const Value v = valueOf(u, sc.parent, base, INT_MAX);
            if (v.kind == Value::ClassObject && v.unit) {
                result = classMember(*v.unit, v.scope, name, externalBase);
                if (result.binding) break;
            } else if (v.kind == Value::Path && externalBase && externalBase->kind == Value::Unknown) {
                std::string parent, last;
                split(canonicalName(v.package), parent, last);
                *externalBase = instance(parent, last);
            }
        }
    }
    leave();
    return result;
}

Value Resolver::bindingValue(const Found& f) {
    if (!f.binding) return {};
    if (const Kept* kept = values_.find(*f.unit, f.binding)) return restore(*kept);
    // Also met with x = x where no earlier x exists, as lookup then falls back to that same
    // binding. Counting it as a failure keeps the partial results above it out of the cache.
    if (busy_.count(f.binding)) {
        ++failures_;  // a cycle: x = y; y = x
        return {};
    }
    if (!enter()) return {};
    busy_.insert(f.binding);
    const long before = failures_;
    Value v = bindingValueUncached(f);
    busy_.erase(f.binding);
    leave();
    // A result cut short by the budget or a cycle depends on where the query started, so it is not
    // kept and a later query may get further. An Unknown reached without failures is kept like any
    // other value.
    if (failures_ == before) values_.insert(*f.unit, f.binding, keep(v));
    return v;
}

// Packs a Value for the cache: each distinct string and unit is stored once and replaced by its
// index. names_ holds pointers to the keys of nameIndex_, so no entry of that map may be erased
// while Kept values exist.
Resolver::Kept Resolver::keep(const Value& v) {
    auto name = [&](const std::string& t) {
        const auto [it, fresh] = nameIndex_.try_emplace(t, static_cast<std::uint32_t>(names_.size()));
        if (fresh) names_.push_back(&it->first);
        return it->second;
    };
    const auto [unit, fresh] = unitIndex_.try_emplace(v.unit, static_cast<std::uint32_t>(units_.size()));
    if (fresh) units_.push_back(v.unit);
    return Kept{name(v.package), name(v.className), name(v.name), unit->second, v.scope, v.kind};
}

Value Resolver::restore(const Kept& k) const {
    Value v;
    v.kind = k.kind;
    v.package = *names_[k.package];
    v.className = *names_[k.className];
    v.name = *names_[k.name];
    v.unit = units_[k.unit];
    v.scope = k.scope;
    return v;
}

Value Resolver::bindingValueUncached(const Found& f) {
    const Binding& b = *f.binding;
    const PythonUnit& u = *f.unit;
    switch (b.kind) {
        case BindingKind::Import: return pathValue(std::string(u.str(b.path)), &u);
        case BindingKind::Self: {
            Value v;
            v.kind = Value::Instance;
            v.package = u.module;
            v.className = u.scopes[b.scope].name;
            v.unit = &u;
            v.scope = b.scope;
            return v;
        }
        case BindingKind::Def: {
            Value v;
            v.kind = Value::Function;
            v.package = u.module;
            // b.scope is the function's own scope; its parent tells a method from a plain
            // function, and only a method gets a class name.
            const Index parent = u.scopes[b.scope].parent;
            if (parent != kNone && u.scopes[parent].kind == ScopeKind::Class) v.className = u.scopes[parent].name;
            v.name = u.str(b.name);
            v.unit = &u;
            v.scope = b.scope;
            return v;
        }
        case BindingKind::Class: {
            Value v;
            v.kind = Value::ClassObject;
            v.package = u.module;
            v.className = u.str(b.name);
            v.unit = &u;
            v.scope = b.scope;
            return v;
        }
        case BindingKind::Assign: case BindingKind::Value: {
            // A usable annotation wins over the assigned expression. Both are read at b.order:
            // with conn = connect() at 1 and conn = conn.cursor() at 5, the conn on the right
            // looks for orders below 5 and finds the first assignment, not itself.
            if (b.annotation != kNone) {
                Value t = typeOf(u, b.scope, b.annotation, b.order);
                if (t.kind != Value::Unknown) return t;
            }
            if (b.expr == kNone) return {};
            return valueOf(u, b.scope, b.expr, b.order);
        }
        case BindingKind::AugAdd: case BindingKind::ForEach: return {};
        case BindingKind::Append: case BindingKind::Extend: {
            // Still the object it was.
            const Scope& sc = u.scopes[f.scope];
            // The walk stops at this binding, so before ends as its nearest predecessor. That may
            // be another append, and bindingValue then steps back again until it reaches some
            // other kind of binding.
            const Binding* before = nullptr;
            const View<Binding> bindings = u.bindingsOf(sc);
            for (Index i : u.bindingsNamed(sc, u.str(b.name))) {
                if (&bindings[i] == &b) break;
                before = &bindings[i];
            }
            return before ? bindingValue({&u, f.scope, before}) : Value();
        }
        case BindingKind::Merge: {
            // The last one whose type is known.
            Value out;
            // Members are indexes into the bindings of f.scope, so f must carry the scope the
            // merge was found in. An Unknown member does not erase an earlier known one.
            for (Index m : u.membersOf(b)) {
                Value v = bindingValue({&u, f.scope, &u.bindingsOf(u.scopes[f.scope])[m]});
                if (v.kind != Value::Unknown) out = std::move(v);
            }
            return out;
        }
    }
    return {};
}

// Follows the caching rule of bindingValue but has no busy_ set, so a cycle of strings runs to the
// enter bound instead of stopping at the first repeat.
FoldedString Resolver::bindingString(const Found& f) {
    if (!f.binding) return {};
    if (const frontend::FoldedString* kept = strings_.find(*f.unit, f.binding)) return *kept;
    if (!enter()) return {};
    const long before = failures_;
    FoldedString s = bindingStringUncached(f);
    leave();
    if (failures_ == before) strings_.insert(*f.unit, f.binding, s);
    return s;
}

FoldedString Resolver::bindingStringUncached(const Found& f) {
    const Binding& b = *f.binding;
    const PythonUnit& u = *f.unit;
    switch (b.kind) {
        case BindingKind::Assign:
            return b.expr == kNone ? FoldedString() : fold(u, b.scope, b.expr, b.order);
        case BindingKind::AugAdd: {
            // The value before this binding, then what it adds.
            FoldedString before;
            // Looking up at b.order finds the binding before this one, so q = "a" then q += "b"
            // reads "a" first. Each += nests two levels, one here and one in bindingString, so a
            // long uncached run can reach the bound; the text before that point then counts as
            // unknown.
            if (enter()) {
                before = bindingString(lookup(u, b.scope, u.str(b.name), b.order));
                leave();
            }
            // unknown() stands in for a left side that could not be read, so the added text can
            // still be appended to it.
            FoldedString out = before.isKnown() ? before : FoldedString::unknown();
            out.append(fold(u, b.scope, b.expr, b.order));
            return out.isKnown() ? out : FoldedString();
        }
        case BindingKind::Import: {
            std::string parent, last;
            // After from config import SQL the path "config.SQL" splits into module and member; a
            // parent that is not a scanned module has no text to read.
            split(std::string(u.str(b.path)), parent, last);
            const Value m = pathValue(parent, &u);
            return m.kind == Value::Module ? bindingString(moduleMember(*m.unit, last)) : FoldedString();
        }
        case BindingKind::Merge:
            // One text when it is the only one; the value graph knows the rest.
            return b.members.count == 1 ? bindingString({&u, f.scope, &u.bindingsOf(u.scopes[f.scope])[u.membersOf(b)[0]]})
                                         : FoldedString();
        default:
            return {};
    }
}

// Follows a name re-exported through scanned modules to the binding that defines it. When the next
// hop leaves the scanned sources or finds no member, the last import reached is returned, so the
// result has a binding whenever f had one.
Resolver::Found Resolver::imported(const Found& f) {
    Found at = f;
    // Each hop is one re-export; a cycle of them ends at the bound.
    for (int hop = 0; hop < kMaxDepth && at.binding && at.binding->kind == BindingKind::Import; ++hop) {
        std::string parent, last;
        split(std::string(at.unit->str(at.binding->path)), parent, last);
        const Value m = pathValue(parent, at.unit);
        if (m.kind != Value::Module) return at;
        const Found next = moduleMember(*m.unit, last);
        if (!next.binding) return at;
        at = next;
    }
    return at;
}

Resolver::Found Resolver::member(const Value& object, const std::string& name) {
    switch (object.kind) {
        case Value::Module: return imported(moduleMember(*object.unit, name));
        case Value::Instance: case Value::ClassObject:
            if (object.unit) return classMember(*object.unit, object.scope, name, nullptr);
            return {};
        default: return {};
    }
}

// For "app.db.conn.cursor" with only app/db.py scanned, the prefix is cut down to "app.db" while
// rest collects "cursor" and then "conn"; walking rest backwards applies conn first, then cursor.
// If no prefix is a scanned module, the whole path stays a Path for the library table.
Value Resolver::pathValue(const std::string& path, const PythonUnit* from) {
    if (!enter()) return {};
    Value out;
    // The longest prefix that is a scanned module, then its members.
    std::string prefix = path;
    std::vector<std::string> rest;
    for (;;) {
        if (const PythonUnit* m = modules_.find(prefix, from)) {
            out.kind = Value::Module;
            // The unit's full module name, which may be longer than the prefix when the index
            // matched a tail.
            out.package = m->module;
            out.unit = m;
            for (auto it = rest.rbegin(); it != rest.rend() && out.kind != Value::Unknown; ++it) out = attribute(out, *it);
            break;
        }
        const std::size_t dot = prefix.rfind('.');
        if (dot == std::string::npos) {
            out.kind = Value::Path;
            out.package = path;
            break;
        }
        rest.push_back(prefix.substr(dot + 1));
        prefix.resize(dot);
    }
    leave();
    return out;
}

// Asks the table with the member's name as the method, so a property is read the way a call's
// result is. Without a row the result is Unknown, and valueOf then keeps the Member as it was.
Value Resolver::memberValue(const Value& member) {
    return fromTable(member.package, member.className, member.name);
}

Value Resolver::attribute(const Value& v, const std::string& name) {
    if (!enter()) return {};
    Value out;
    switch (v.kind) {
        case Value::Module: {
            Found f = moduleMember(*v.unit, name);
            // A name bound in the module wins over a submodule: models in package app.db is the
            // binding in its __init__.py if there is one, and otherwise "app.db.models" is
            // searched as a path.
            out = f.binding ? bindingValue(f) : pathValue(v.package + "." + name, v.unit);
            break;
        }
        case Value::Path: {
            // The path so far is tested before it grows: once the table knows
            // "django.db.connection" as an object, a further .cursor is a member of its class
            // rather than one more part of a module path.
            const Value object = libraryObject(v.package);
            if (object.kind != Value::Unknown) {
                out = attribute(object, name);
            } else {
                out.kind = Value::Path;
                out.package = v.package + "." + name;
            }
            break;
        }
        case Value::Instance: case Value::ClassObject: {
            if (v.unit) {
                // Filled when the search passes a base outside the scanned sources. An attribute
                // found nowhere is then credited to that base, since the table can describe a
                // library class but not its scanned subclass.
                Value external;
                Found f = classMember(*v.unit, v.scope, name, &external);
                if (f.binding) {
                    out = bindingValue(f);
                } else {
                    out.kind = Value::Member;
                    out.package = external.kind != Value::Unknown ? external.package : v.package;
                    out.className = external.kind != Value::Unknown ? external.className : v.className;
                    out.name = name;
                }
            } else {
                out.kind = Value::Member;
                out.package = v.package;
                out.className = v.className;
                out.name = name;
            }
            break;
        }
        case Value::Member: {
            const Value object = memberValue(v);
            if (object.kind != Value::Unknown) out = attribute(object, name);
            break;
        }
        default:
            break;
    }
    leave();
    return out;
}

Value Resolver::typeOf(const PythonUnit& u, Index scope, Index annotation, std::int32_t order) {
    if (annotation == kNone || !enter()) return {};
    const Expr& e = u.exprs[annotation];
    Value out;
    switch (e.kind) {
        case ExprKind::String: {
            // "sqlite3.Cursor": a forward reference, read as the dotted name it spells.
            const std::string t(u.str(e.text));
            // For "a.b.C" the first dot is at 1 and the next at 3, so one character (3 - 1 - 1),
            // "b", is taken; then next is npos and "C" is the rest. The first part must be bound
            // in reach of the scope, and each further part goes through attribute.
            std::size_t dot = t.find('.');
            Found f = lookup(u, scope, t.substr(0, dot), order);
            Value v = f.binding ? bindingValue(f) : Value();
            while (dot != std::string::npos && v.kind != Value::Unknown) {
                const std::size_t next = t.find('.', dot + 1);
                v = attribute(v, t.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1));
                dot = next;
            }
            if (v.kind == Value::Path) {
                std::string parent, last;
                split(canonicalName(v.package), parent, last);
                out = instance(parent, last);
            } else if (v.kind == Value::ClassObject) {
                out = v;
                out.kind = Value::Instance;
            }
            break;
        }
        case ExprKind::Name: case ExprKind::Attribute: {
            Value v = valueOf(u, scope, annotation, order);
            if (v.kind == Value::Path) {
                std::string parent, last;
                split(canonicalName(v.package), parent, last);
                out = instance(parent, last);
            } else if (v.kind == Value::ClassObject) {
                // The annotation names the class while the variable holds an instance of it; unit
                // and scope are kept so its members can still be searched. Anything else the name
                // may hold, such as a function, gives no type.
                out = v;
                out.kind = Value::Instance;
            }
            break;
        }
        case ExprKind::Subscript: {
            // Optional[T] is T; other generics say nothing of the value.
            if (e.a == kNone) break;
            const Expr& base = u.exprs[e.a];
            // An attribute's text is its last name, so typing.Optional[T] matches as Optional[T]
            // does. The match is on spelling, without resolving the import.
            const std::string n(u.str(base.text));
            if ((base.kind == ExprKind::Name || base.kind == ExprKind::Attribute) && n == "Optional" && !u.list(e).empty())
                out = typeOf(u, scope, u.list(e).front(), order);
            break;
        }
        case ExprKind::Other: {
            // T | None
            if (u.list(e).size() == 2 && u.list(e)[0] != kNone && u.list(e)[1] != kNone) {
                // If the left side is a literal the right one is taken, otherwise the left, so A |
                // B gives A.
                const Index t = u.exprs[u.list(e)[0]].kind == ExprKind::Literal ? u.list(e)[1] : u.list(e)[0];
                out = typeOf(u, scope, t, order);
            }
            break;
        }
        default:
            break;
    }
    leave();
    return out;
}

Value Resolver::functionReturn(const PythonUnit& u, Index fn) {
    if (!enter()) return {};
    const Scope& sc = u.scopes[fn];
    Value out;
    // The annotation is read in the scope around the function and wins over the return
    // expressions. Those are read inside the function with INT_MAX, so a returned local has its
    // last binding, and the loop stops at the first that gives a value. A function that only
    // returns its own call ends at the enter bound.
    if (sc.returnAnnotation != kNone) out = typeOf(u, sc.parent, sc.returnAnnotation, INT_MAX);
    const View<Index> returns = u.returnsOf(sc);
    for (std::size_t i = 0; out.kind == Value::Unknown && i < returns.size(); ++i) out = valueOf(u, fn, returns[i], INT_MAX);
    leave();
    return out;
}

Callee Resolver::callee(const PythonUnit& u, Index scope, Index call, std::int32_t order) {
    Callee c;
    const Expr& e = u.exprs[call];
    if (e.a == kNone) return c;
    const Expr& fn = u.exprs[e.a];
    if (!enter()) {
        // Out of budget, the spelled name is still reported, without package or type.
        c.text = fn.kind == ExprKind::Attribute || fn.kind == ExprKind::Name ? u.str(fn.text) : std::string();
        return c;
    }
    if (fn.kind == ExprKind::Attribute) {
        c.text = u.str(fn.text);
        // The receiver is settled before the switch: a member becomes the object the table gives
        // for it, and a path that names a library object becomes that instance, so its method is
        // looked up by class and not as a module's function.
        Value recv = valueOf(u, scope, fn.a, order);
        if (recv.kind == Value::Member) recv = memberValue(recv);
        if (recv.kind == Value::Path) {
            const Value object = libraryObject(recv.package);
            if (object.kind != Value::Unknown) recv = object;
        }
        switch (recv.kind) {
            case Value::Module: {
                c.package = recv.package;
                Found f = moduleMember(*recv.unit, std::string(u.str(fn.text)));
                const Value target = f.binding ? bindingValue(f) : Value();
                if (target.kind == Value::Function) c.returns = functionReturn(*target.unit, target.scope), c.function = target;
                else if (target.kind == Value::ClassObject) c.returns = instance(target.package, target.className), c.returns.unit = target.unit, c.returns.scope = target.scope;
                else if (target.kind == Value::Path) {
                    // Re-exported from a library: the library's name.
                    std::string parent, last;
                    split(canonicalName(target.package), parent, last);
                    c.package = parent;
                    c.text = last;
                    c.returns = fromTable(parent, "", last);
                    if (c.returns.kind == Value::Unknown && looksLikeClass(last)) c.returns = instance(parent, last);
                }
                break;
            }
            case Value::Path: {
                std::string parent, last;
                split(canonicalName(recv.package + "." + std::string(u.str(fn.text))), parent, last);
                std::string grand, owner;
                split(parent, grand, owner);
                // For "pkg.Session.query" the splits give owner "Session" and grand "pkg", so the
                // call is filed under that class. For "Session.query" grand is empty and "Session"
                // stays the package.
                if (looksLikeClass(owner) && !grand.empty()) {
                    // Module.Class.method(): a class or static method.
                    c.package = grand;
                    c.className = owner;
                } else {
                    c.package = parent;
                }
                c.text = last;
                c.returns = fromTable(c.package, c.className, last);
                // The guess comes after the table and only for a name directly in a module:
                // pkg.Engine() gives an Engine, while pkg.Session.Other() gives nothing unless the
                // table has it.
                if (c.returns.kind == Value::Unknown && c.className.empty() && looksLikeClass(last))
                    c.returns = instance(parent, last);
                break;
            }
            case Value::Instance: case Value::ClassObject: {
                c.package = recv.package;
                c.className = recv.className;
                if (recv.unit) {
                    Value external;
                    Found f = classMember(*recv.unit, recv.scope, std::string(u.str(fn.text)), &external);
                    const Value target = f.binding ? bindingValue(f) : Value();
                    if (target.kind == Value::Function) {
                        // The method may sit in a scanned base, so package and class become those
                        // of the function found, not of the receiver.
                        c.package = target.package;
                        c.className = target.className;
                        c.returns = functionReturn(*target.unit, target.scope);
                        c.function = target;
                        // For a plain method called through an instance, Python passes the
                        // receiver itself; called through the class, the written arguments start
                        // at the first parameter.
                        c.bound = recv.kind == Value::Instance;
                    } else if (!f.binding && external.kind != Value::Unknown) {
                        c.package = external.package;
                        c.className = external.className;
                        c.returns = fromTable(c.package, c.className, u.str(fn.text));
                    }
                } else {
                    c.returns = fromTable(c.package, c.className, u.str(fn.text));
                }
                break;
            }
            default:
                break;
        }
    } else if (fn.kind == ExprKind::Name) {
        c.text = u.str(fn.text);
        const Value v = valueOf(u, scope, e.a, order);
        switch (v.kind) {
            case Value::Path: {
                std::string parent, last;
                split(canonicalName(v.package), parent, last);
                // The resolved name replaces the spelled one: after from sqlite3 import connect as
                // c, a call c() is reported as connect in sqlite3.
                c.package = parent;
                c.text = last;
                c.returns = fromTable(parent, "", last);
                if (c.returns.kind == Value::Unknown && looksLikeClass(last)) c.returns = instance(parent, last);
                break;
            }
            case Value::Function:
                c.package = v.package;
                c.className = v.className;
                c.returns = functionReturn(*v.unit, v.scope);
                c.function = v;
                break;
            case Value::ClassObject: {
                c.package = v.package;
                // The copy keeps unit and scope, so members of the new object can be followed into
                // the scanned class. c.className stays empty, unlike for a method.
                c.returns = v;
                c.returns.kind = Value::Instance;
                // Its __init__ takes the arguments, the new instance as self.
                if (v.unit) {
                    // Scanned bases are searched too, so an inherited __init__ is found; a class
                    // with none still yields the instance, but no function.
                    const Found init = classMember(*v.unit, v.scope, "__init__", nullptr);
                    const Value fn = init.binding ? bindingValue(init) : Value();
                    if (fn.kind == Value::Function) {
                        c.function = fn;
                        c.bound = true;
                    }
                }
                break;
            }
            case Value::Instance:
                // An instance called: its __call__ (a sessionmaker makes sessions).
                c.package = v.package;
                c.className = v.className;
                c.returns = fromTable(v.package, v.className, "__call__");
                break;
            default:
                break;
        }
    }
    // with closing(conn.cursor()) as cur: closing hands back what it wraps.
    if (c.package == "contextlib" && c.className.empty() && c.text == "closing" && !u.args(e).empty() &&
        u.args(e)[0].keyword.size == 0)
        c.returns = valueOf(u, scope, u.args(e)[0].value, order);
    leave();
    return c;
}

// order travels unchanged through the sub-expressions, so each name inside is read as of the same
// point in the source. Literals, strings and other kinds without a case give Unknown; their text
// is left to fold.
Value Resolver::valueOf(const PythonUnit& u, Index scope, Index expr, std::int32_t order) {
    if (expr == kNone || !enter()) return {};
    const Expr& e = u.exprs[expr];
    Value out;
    switch (e.kind) {
        case ExprKind::Name: out = bindingValue(lookup(u, scope, std::string(u.str(e.text)), order)); break;
        case ExprKind::Attribute: {
            const Value object = valueOf(u, scope, e.a, order);
            out = attribute(object, std::string(u.str(e.text)));
            if (out.kind == Value::Member) {
                const Value v = memberValue(out);
                if (v.kind != Value::Unknown) out = v;
            }
            break;
        }
        case ExprKind::Call: {
            if (e.a == kNone) break;
            const Expr& fn = u.exprs[e.a];
            // Only the built-in super counts: where the name is bound in reach of the scope, the
            // call goes through callee like any other.
            if (fn.kind == ExprKind::Name && std::string(u.str(fn.text)) == "super" && !lookup(u, scope, std::string(u.str(fn.text)), order).binding) {
                out = superOf(u, scope);
                break;
            }
            out = callee(u, scope, expr, order).returns;
            break;
        }
        case ExprKind::Await: out = valueOf(u, scope, e.a, order); break;
        case ExprKind::Subscript: {
            Value object = valueOf(u, scope, e.a, order);
            if (object.kind == Value::Path) object = libraryObject(object.package);
            // Only the table answers for __getitem__, so an instance of a scanned class gives
            // Unknown here.
            if (object.kind == Value::Instance && !object.unit)
                out = fromTable(object.package, object.className, "__getitem__");
            break;
        }
        default: break;
    }
    leave();
    return out;
}

// super() in a method: an instance of the class's first base whose type is known.
Value Resolver::superOf(const PythonUnit& u, Index scope) {
    // Walks outwards, so super() in a function nested in a method still finds the class; outside a
    // class the result is Unknown. Bases that evaluate to neither a class nor a path are passed
    // over.
    Index cls = scope;
    while (cls != kNone && u.scopes[cls].kind != ScopeKind::Class) cls = u.scopes[cls].parent;
    if (cls == kNone) return {};
    for (Index base : u.basesOf(u.scopes[cls])) {
        Value v = valueOf(u, u.scopes[cls].parent, base, INT_MAX);
        if (v.kind == Value::ClassObject) {
            v.kind = Value::Instance;
            return v;
        }
        if (v.kind == Value::Path) {
            std::string parent, last;
            split(canonicalName(v.package), parent, last);
            return instance(parent, last);
        }
    }
    return {};
}

// An imported name needs no step of its own here, as bindingString follows the import.
FoldedString Resolver::attributeString(const Value& object, const std::string& name) {
    switch (object.kind) {
        case Value::Module: return bindingString(moduleMember(*object.unit, name));
        case Value::Instance: case Value::ClassObject:
            if (object.unit) return bindingString(classMember(*object.unit, object.scope, name, nullptr));
            return {};
        default: return {};
    }
}

FoldedString Resolver::fold(const PythonUnit& u, Index scope, Index expr, std::int32_t order) {
    if (expr == kNone || !enter()) return {};
    const Expr& e = u.exprs[expr];
    FoldedString out;
    switch (e.kind) {
        case ExprKind::String: out = FoldedString::known(u.str(e.text)); break;
        // A literal folds to its spelling in the source, so 10 gives "10" and 0x10 stays "0x10".
        case ExprKind::Literal: out = FoldedString::known(std::string_view(u.text).substr(e.begin, e.end - e.begin)); break;
        // With n unread, f"id={n}" gives "id=" followed by a gap, so the known text around a gap
        // survives.
        case ExprKind::FString:
            for (Index part : u.list(e)) {
                FoldedString p = fold(u, scope, part, order);
                if (p.isKnown()) out.append(p);
                else out.appendUnknown();
            }
            break;
        case ExprKind::Concat: {
            FoldedString l = fold(u, scope, e.a, order);
            FoldedString r = fold(u, scope, e.b, order);
            // Either side may be a gap: x + " WHERE" with x unread starts from unknown() and still
            // appends the text. A result that is not known collapses to the empty FoldedString
            // that the other cases give on failure.
            out = l.isKnown() ? l : FoldedString::unknown();
            if (r.isKnown()) out.append(r);
            else out.appendUnknown();
            if (!out.isKnown()) out = FoldedString();
            break;
        }
        case ExprKind::Percent: {
            const FoldedString format = fold(u, scope, e.a, order);
            if (!format.isKnown() || e.b == kNone) break;
            ArgumentValues positional;
            const Expr& args = u.exprs[e.b];
            // An unread argument yields an empty value but still takes its place, so in "%s %s" %
            // (x, "a") the "a" stays second.
            auto valueOfPart = [&](Index i) { return fold(u, scope, i, order).value(); };
            if (args.kind == ExprKind::Tuple) {
                for (Index i : u.list(args)) positional.push_back(valueOfPart(i));
            } else if (args.kind != ExprKind::Other) {
                positional.push_back(valueOfPart(e.b));
            }
            out = percentFormat(*format.value(), positional, {});
            break;
        }
        case ExprKind::Call: {
            // "...".format(...)
            if (e.a == kNone) break;
            const Expr& fn = u.exprs[e.a];
            // Calls of other methods, and of plain names, give no text.
            if (fn.kind != ExprKind::Attribute || u.str(fn.text) != "format") break;
            const FoldedString format = fold(u, scope, fn.a, order);
            if (!format.isKnown()) break;
            ArgumentValues positional;
            KeywordValues named;
            for (const Argument& a : u.args(e)) {
                // An unpacked argument has no values that could be listed here, so it adds to
                // neither collection.
                if (a.unpacked) continue;
                if (a.keyword.size == 0) positional.push_back(fold(u, scope, a.value, order).value());
                else named[std::string(u.str(a.keyword))] = fold(u, scope, a.value, order).value();
            }
            out = braceFormat(*format.value(), positional, named);
            break;
        }
        case ExprKind::Name: out = bindingString(lookup(u, scope, std::string(u.str(e.text)), order)); break;
        case ExprKind::Attribute: out = attributeString(valueOf(u, scope, e.a, order), std::string(u.str(e.text))); break;
        default: break;
    }
    leave();
    return out;
}

}  // namespace scanner::python
