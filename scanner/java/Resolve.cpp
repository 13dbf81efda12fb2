/*
 * Turns the symbols that the read step leaves in each unit into types, constant values and call
 * owners that hold across all units. Linking first builds one table of classes with their fields
 * and methods and resolves the types, partly on several threads, then folds the fields' constants
 * on one thread. Program answers for names, members and calls, while Resolver evaluates one unit's
 * symbols, keeps each result and asks Program about whatever lies outside the expression. The two
 * call each other recursively, so busy marks and depth limits turn cycles and very long chains
 * into unknown values. linkTypes must run before foldConstants, after which the fields are only
 * read.
 */
#include "scanner/java/Resolve.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "scanner/frontend/LibraryTypes.h"
#include "scanner/frontend/Parallel.h"

namespace scanner::java {
namespace {

constexpr std::string_view kJava = "java";
// Constants defined by constants defined by ...: deeper chains are unknown.
constexpr int kMaxResolveDepth = 100;
// Mixes the hashes of a type key's parts (boost's hash_combine's odd constant).
constexpr std::size_t kHashMultiplier = 0x9e3779b97f4a7c15ULL;
// Classes visited when walking a class's ancestors (a cycle in broken code ends there too).
constexpr std::size_t kMaxAncestors = 64;

// The java.lang types that code names without an import, as far as a rule or
// a receiver may need them; a scanned java.lang (the JDK's own source) adds the rest.
constexpr std::string_view kJavaLang[] = {
    "String", "StringBuilder", "StringBuffer", "Object", "System", "Math", "Integer", "Long", "Short", "Byte",
    "Character", "Boolean", "Double", "Float", "Number", "Thread", "Class", "Enum", "Iterable", "Runnable",
    "Exception", "RuntimeException", "Throwable", "Error", "CharSequence", "Comparable", "AutoCloseable",
    "Record", "Void", "ClassLoader", "Process", "ProcessBuilder", "Runtime", "ThreadLocal",
    "IllegalArgumentException", "IllegalStateException", "NullPointerException", "UnsupportedOperationException",
};

// A breadth-first walk's queue of scanned ancestors, without allocating.
struct Ancestors {
    std::int32_t at[kMaxAncestors];
    // Also the loop bound of the walks, so that a class pushed during a walk is visited by the
    // same loop.
    std::size_t size = 0;
    // A class reached by two paths takes two places. In a cycle the pushes go on until the array
    // is full, and what would follow is dropped.
    void push(std::int32_t cls) {
        if (cls != kNoClass && size < kMaxAncestors) at[size++] = cls;
    }
};

// The cast matters for names in UTF-8: std::isupper is undefined for a negative char other than
// EOF.
bool startsUpper(std::string_view s) { return !s.empty() && std::isupper(static_cast<unsigned char>(s[0])); }

// An empty first part stands for the unnamed package, whose class Foo is keyed "Foo" and not
// ".Foo".
std::string join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "." + b; }

// Compares names and not class ids, so it holds whether or not java.lang itself was scanned.
bool isString(const TypeRef& t) { return t.package == "java.lang" && t.className == "String"; }

// The text that a value contributes to a string concatenation.
frontend::FoldedString asText(const Value& v) {
    // A value may have a known kind and still no known text. Both cases become an unknown piece
    // here, so concat need not tell them apart.
    if (v.kind == Value::kUnknown || !v.text.isKnown()) return frontend::FoldedString::unknown();
    return v.text;
}

}  // namespace

// Lets an unknown value whose static type is String still take part in `+` as text: with an
// unknown String s, s + 1 becomes a string rather than an unknown value. A name that denotes the
// class String itself is left alone, since it is a type and has no value.
void typeValue(Resolved& r) {
    if (r.value.kind == Value::kUnknown && !r.isType && isString(r.type)) {
        r.value.kind = Value::kString;
        r.value.text = frontend::FoldedString::unknown();
    }
}

// -- link ---------------------------------------------------------------------

void Program::link(const std::vector<JavaUnit*>& units, unsigned threads) {
    // Folding looks names up in the tables that this call completes and takes the field types from
    // it, so the two cannot change places.
    linkTypes(units, threads);
    foldConstants();
}

// Passes on the threads, where each index writes only its own element, alternate with sequential
// ones that size the arrays or fill shared maps. Each pass relies on the one before it being
// finished. Ids follow the order of the units, not the timing of the threads.
void Program::linkTypes(const std::vector<JavaUnit*>& units, unsigned threads) {
    // The class table on the threads, each unit's classes and imports on
    // their own; the names that the first of two classes wins are then
    // entered in file order on this one.
    std::size_t classCount = 0;
    imports_.reserve(units.size());
    for (JavaUnit* u : units) {
        // A class's global id is its unit's base plus its index in the unit. Units with 3 and 2
        // classes get the bases 0 and 3, so class 1 of the second unit has id 4.
        u->classBase = static_cast<std::int32_t>(classCount);
        classCount += u->classes.size();
        // Creates each unit's entry now, so that the threads below only look entries up and none
        // inserts into the shared map.
        imports_[u];
    }
    // Brought to its final size before the threads start: they hold references into it, which
    // growth would invalidate.
    classes_.resize(classCount);
    std::vector<std::string> qualifiedNames(classCount);
    frontend::forEachIndex(units.size(), threads, [&](std::size_t n) {
        JavaUnit* u = units[n];
        for (std::size_t i = 0; i < u->classes.size(); ++i) {
            const ClassDecl& d = u->classes[i];
            const std::size_t id = static_cast<std::size_t>(u->classBase) + i;
            ClassInfo& c = classes_[id];
            c.unit = u;
            c.local = static_cast<std::int32_t>(i);
            c.package = u->package;
            c.name = d.name;
            c.simpleName = d.simpleName;
            c.outer = globalClass(*u, d.outer);
            // A class without a name keeps an empty string here and is later left out of byName_,
            // so it can be reached by id only.
            if (!d.name.empty()) qualifiedNames[id] = join(u->package, d.name);
        }
        Imports& imp = imports_.find(u)->second;
        for (const Import& i : u->imports) {
            if (i.isStatic) {
                // Kept whole, because staticImportOwners has to tell the import of one member from
                // the import of all of a class's members.
                imp.statics.push_back(i);
            } else if (i.onDemand) {
                imp.onDemand.push_back(i.name);
            } else {
                const std::size_t dot = i.name.rfind('.');
                // The key is the last segment: an import of java.util.List is stored under List
                // with the full name as its value.
                imp.single.emplace(dot == std::string::npos ? i.name : i.name.substr(dot + 1), i.name);
            }
        }
    });
    // Only a package with a class in some unit counts as scanned. simpleType uses this to tell
    // which on-demand imports must name a library package.
    for (JavaUnit* u : units)
        if (!u->classes.empty()) packages_.insert(u->package);
    for (std::size_t id = 0; id < classCount; ++id) {
        const ClassInfo& c = classes_[id];
        const auto global = static_cast<std::int32_t>(id);
        if (!qualifiedNames[id].empty()) byName_.emplace(std::move(qualifiedNames[id]), global);
        // Member classes hang on their outer class by simple name, so nested and simpleType find
        // them without building a qualified name.
        if (c.outer != kNoClass && !c.simpleName.empty())
            classes_[static_cast<std::size_t>(c.outer)].members.emplace(c.simpleName, global);
    }
    releaseStorage(qualifiedNames);
    // Each class's fields, the first of a name kept, numbered in class order.
    std::vector<std::vector<std::int32_t>> kept(classCount);  // per class: its fields kept, by declaration
    // For now c.fields maps a name to a position within the class's own kept list, since global
    // numbers need the sizes of all earlier classes. A repeated name is not entered and gets no
    // number.
    frontend::forEachIndex(classCount, threads, [&](std::size_t id) {
        ClassInfo& c = classes_[id];
        const ClassDecl& d = c.unit->classes[static_cast<std::size_t>(c.local)];
        for (std::size_t k = 0; k < d.fields.size(); ++k)
            if (c.fields.emplace(d.fields[k].name, static_cast<std::int32_t>(kept[id].size())).second)
                kept[id].push_back(static_cast<std::int32_t>(k));
    });
    // A running sum gives each class one contiguous range of field ids: classes that keep 2, 0 and
    // 3 fields start at 0, 2 and 2, and fieldCount ends as 5.
    std::vector<std::int32_t> firstField(classCount);
    std::size_t fieldCount = 0;
    for (std::size_t id = 0; id < classCount; ++id) {
        firstField[id] = static_cast<std::int32_t>(fieldCount);
        fieldCount += kept[id].size();
    }
    fields_.resize(fieldCount);
    frontend::forEachIndex(classCount, threads, [&](std::size_t id) {
        ClassInfo& c = classes_[id];
        const ClassDecl& d = c.unit->classes[static_cast<std::size_t>(c.local)];
        for (auto& [name, at] : c.fields) {
            // Has to read kept while `at` is still the position within the class, because the next
            // statement makes it a global id: position 1 in a class whose range starts at 2
            // becomes 3.
            const FieldDecl& f = d.fields[static_cast<std::size_t>(kept[id][static_cast<std::size_t>(at)])];
            at += firstField[id];
            FieldInfo& info = fields_[static_cast<std::size_t>(at)];
            info.unit = c.unit;
            info.typeSym = f.type;
            info.constantSym = f.constant;
        }
        releaseStorage(kept[id]);
    });
    // Types next: they depend on names only, never on fields or methods, so
    // they resolve directly, without a Resolver's memo, each class's and each
    // field's on its own, on the threads.
    auto typeOf = [this](const JavaUnit& u, std::int32_t sym) {
        // Symbols that are neither a written type nor the `this` of an enum constant's body give
        // an empty TypeRef, as does a missing symbol.
        if (sym == kNoSym) return TypeRef{};
        const Sym& s = u.syms[static_cast<std::size_t>(sym)];
        if (s.kind == SymKind::kThis) return classRef(globalClass(u, s.a));  // an enum constant's body
        if (s.kind != SymKind::kType) return TypeRef{};
        return resolveType(u, globalClass(u, s.a), std::string(u.text(s.text())));
    };
    // Each class's return types are resolved on the threads, then entered
    // into the table on this one.
    std::vector<std::vector<TypeRef>> returns(classes_.size());
    // Type resolution reads the classes' names, outers, members and the imports, all final by now.
    // This pass writes supers, interfaces and methods, which resolution does not read, so no
    // thread waits for another's class.
    frontend::forEachIndex(classes_.size(), threads, [&](std::size_t id) {
        ClassInfo& c = classes_[id];
        const ClassDecl& d = c.unit->classes[static_cast<std::size_t>(c.local)];
        c.super = typeOf(*c.unit, d.super);
        for (std::int32_t i : d.interfaces) c.interfaces.push_back(typeOf(*c.unit, i));
        // Overloads share one entry, and the first one declared sets the return type, because
        // methods are looked up by name alone.
        for (const MethodDecl& m : d.methods)
            if (c.methods.emplace(m.name, static_cast<std::int32_t>(returns[id].size())).second)
                returns[id].push_back(typeOf(*c.unit, m.returns));
    });
    for (std::size_t id = 0; id < classes_.size(); ++id) {
        // Replaces the position in the class's own list by the id of the interned type, or by
        // kNoType if the return type is empty. It stays on one thread because intern appends to a
        // table shared by all classes.
        for (auto& [name, at] : classes_[id].methods) at = intern(std::move(returns[id][static_cast<std::size_t>(at)]));
        releaseStorage(returns[id]);
    }
    // A table for the time of linking only, indexed by field id: field moves each entry out into
    // the interned types.
    fieldTypes_.assign(fields_.size(), TypeRef{});
    frontend::forEachIndex(fields_.size(), threads, [&](std::size_t i) {
        const FieldInfo& f = fields_[i];
        if (f.typeSym == kNoSym) return;
        const Sym& s = f.unit->syms[static_cast<std::size_t>(f.typeSym)];
        fieldTypes_[i] = resolveType(*f.unit, globalClass(*f.unit, s.a), std::string(f.unit->text(s.text())));
    });
}

// Ids are visited in order, but a field that needs a later one computes it on the way: with a = b
// + 1 and b = 2, the turn of a finishes b first, and b's own turn then returns at once. One thread
// does it all, since field changes shared state without a lock.
void Program::foldConstants() {
    // Every field's type and constant, which may name other classes' constants.
    for (std::size_t i = 0; i < fields_.size(); ++i) field(static_cast<std::int32_t>(i));
    linkResolvers_.clear();
    releaseStorage(typeIndex_);
    releaseStorage(fieldTypes_);  // `= {}` would keep its room through translate
    // From here on field returns what is stored and computes nothing, so it no longer touches the
    // resolvers or the tables released above.
    linked_ = true;
}

// The declarations now live in the program; the units keep only what translate reads.
void Program::release(const std::vector<JavaUnit*>& units, unsigned threads) {
    // Has to come after linkTypes, which reads the classes and imports of each unit. The syms,
    // parts and locals stay, because a Resolver still evaluates them.
    frontend::forEachIndex(units.size(), threads, [&](std::size_t n) {
        JavaUnit* u = units[n];
        releaseStorage(u->classes);
        releaseStorage(u->imports);
        releaseStorage(u->functions);
        releaseStorage(u->fieldWrites);
    });
}

// Lists the direct supertypes that were scanned, the superclass first and then the interfaces in
// declared order. Library supertypes have no class id and are left out, and an id out of range
// gives an empty list.
std::vector<std::int32_t> Program::supertypes(std::int32_t cls) const {
    std::vector<std::int32_t> out;
    if (cls < 0 || static_cast<std::size_t>(cls) >= classes_.size()) return out;
    const ClassInfo& c = classes_[static_cast<std::size_t>(cls)];
    if (c.super.cls != kNoClass) out.push_back(c.super.cls);
    for (const TypeRef& t : c.interfaces)
        if (t.cls != kNoClass) out.push_back(t.cls);
    return out;
}

Resolver& Program::linkResolver(JavaUnit& unit) const {
    auto& slot = linkResolvers_[&unit];
    // One resolver per unit lasts through linking, so a symbol that several constants use is
    // computed once. Being held by pointer, it stays in place while the recursion adds resolvers
    // for other units.
    if (!slot) slot = std::make_unique<Resolver>(*this, unit);
    return *slot;
}

std::size_t Program::TypeKeyHash::operator()(const TypeKey& k) const {
    const std::hash<std::string_view> text;
    std::size_t h = text(k.package);
    // Multiplying before each mix makes the order of the parts count, so swapping the package and
    // the class name does not simply give the same hash.
    h = h * kHashMultiplier ^ text(k.className);
    return h * kHashMultiplier ^ std::hash<std::int32_t>()(k.cls);
}

std::int32_t Program::intern(TypeRef type) const {
    // An empty type takes no entry. An anonymous class has no name but does have a class id, so it
    // passes this test and is kept.
    if (!type.known() && type.package.empty() && type.cls == kNoClass) return kNoType;
    if (const auto it = typeIndex_.find(TypeKey{type.package, type.className, type.cls}); it != typeIndex_.end())
        return it->second;
    const auto id = static_cast<std::int32_t>(types_.size());
    const TypeRef& kept = types_.emplace_back(std::move(type));
    // The key is built from the stored entry, because `type` has been moved from by now.
    typeIndex_.emplace(TypeKey{kept.package, kept.className, kept.cls}, id);
    return id;
}

const Program::FieldInfo& Program::field(std::int32_t id) const {
    // A field goes from state 0 (untouched) through 1 (being computed) to 2 (done). One refused
    // for depth keeps state 0, so foldConstants still computes it on its own turn, although the
    // constant that asked for it has gone without.
    FieldInfo& f = fields_[static_cast<std::size_t>(id)];
    // After link every field is done; while linking, one being computed is a
    // cycle (a = b, b = a) and stays unknown.
    if (f.state != 0 || linked_ || linkDepth_ > kMaxResolveDepth) return f;
    // Set before the recursion so that a cycle can be seen. With a = b and b = a, computing a asks
    // for b, which asks for a again and gets it back without type or value, so neither ends with a
    // known text.
    f.state = 1;
    ++linkDepth_;
    // Its type is set with its value, so that a field met again in a cycle has neither.
    TypeRef type = std::move(fieldTypes_[static_cast<std::size_t>(id)]);
    Value value = f.constantSym == kNoSym ? Value{} : linkResolver(*f.unit).get(f.constantSym).value;
    --linkDepth_;
    FieldInfo& done = fields_[static_cast<std::size_t>(id)];
    done.type = intern(std::move(type));
    done.value = std::move(value);
    done.state = 2;
    return done;
}

Resolved Program::fromField(std::int32_t id) const {
    const FieldInfo& f = field(id);
    Resolved r;
    r.type = type(f.type);
    r.value = f.value;
    // Set even when the value is unknown, so the result still tells which field was read.
    r.field = id;
    typeValue(r);
    return r;
}

// -- types --------------------------------------------------------------------

std::int32_t Program::lookup(const std::string& qualified) const {
    const auto it = byName_.find(qualified);
    return it == byName_.end() ? kNoClass : it->second;
}

TypeRef Program::classRef(std::int32_t cls) const {
    if (cls == kNoClass) return {};
    const ClassInfo& c = classes_[static_cast<std::size_t>(cls)];
    // For an anonymous class the name is empty while cls is set. That is why resolveMember and
    // resolveCall test cls as well as known() before they give up.
    return TypeRef{c.package, c.name, cls};
}

TypeRef Program::superOf(std::int32_t cls) const {
    if (cls == kNoClass) return {};
    return classes_[static_cast<std::size_t>(cls)].super;
}

// A type that was not scanned keeps kNoClass, and this is how the member lookups tell a library
// type from one whose declaration they can search.
TypeRef Program::named(std::string package, std::string className) const {
    TypeRef t{std::move(package), std::move(className), kNoClass};
    t.cls = lookup(join(t.package, t.className));
    return t;
}

TypeRef Program::nested(const TypeRef& outer, const std::string& name) const {
    if (outer.cls != kNoClass) {
        const ClassInfo& c = classes_[static_cast<std::size_t>(outer.cls)];
        const auto it = c.members.find(name);
        if (it != c.members.end()) return classRef(it->second);
    }
    // Without a scanned member class the name is only extended: Entry in java.util's Map becomes
    // package java.util with class name Map.Entry.
    return named(outer.package, outer.className + "." + name);
}

// A dotted name that no import or scope explains: the longest prefix that is
// a scanned class, else by convention the package's segments are lower case.
TypeRef Program::qualified(const std::string& name) const {
    // Tries the whole name, then drops one segment at a time from the right. If only a.b.Outer is
    // scanned, a.b.Outer.Inner misses once, then hits at a.b.Outer, and the loop below adds Inner.
    for (std::size_t end = name.size(); end != std::string::npos && end > 0; end = name.rfind('.', end - 1)) {
        const std::int32_t id = lookup(name.substr(0, end));
        if (id == kNoClass) {
            if (end == 0) break;
            continue;
        }
        TypeRef t = classRef(id);
        // `at` stands on the dot before the next segment, or at the end of the name when all of it
        // matched.
        std::size_t at = end;
        while (at < name.size()) {
            const std::size_t next = name.find('.', at + 1);
            t = nested(t, name.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
            at = next == std::string::npos ? name.size() : next;
        }
        return t;
    }
    std::size_t classStart = std::string::npos;
    for (std::size_t at = 0; at < name.size();) {
        // The first segment is never taken for the class, since the split below needs a package
        // and a dot in front of it. In java.util.Map.Entry the scan stops at position 10, which
        // gives package java.util and class Map.Entry.
        if (at > 0 && startsUpper(std::string_view(name).substr(at))) {
            classStart = at;
            break;
        }
        const std::size_t dot = name.find('.', at);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    // With no capital to go by, the last segment is the class: a.b.c becomes class c in package
    // a.b. A name without a dot gives an empty type.
    if (classStart == std::string::npos) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos) return {};
        classStart = dot + 1;
    }
    return named(name.substr(0, classStart - 1), name.substr(classStart));
}

// The order of the steps decides which of several classes with the same simple name wins:
// enclosing classes from the inside out, single imports, the unit's own package, on-demand
// imports, java.lang, and last a guess from the imports.
TypeRef Program::simpleType(const JavaUnit& unit, std::int32_t cls, const std::string& name) const {
    for (std::int32_t k = cls; k != kNoClass; k = classes_[static_cast<std::size_t>(k)].outer) {
        const ClassInfo& c = classes_[static_cast<std::size_t>(k)];
        if (c.simpleName == name) return classRef(k);
        const auto it = c.members.find(name);
        if (it != c.members.end()) return classRef(it->second);
    }
    const auto imp = imports_.find(&unit);
    if (imp != imports_.end()) {
        const auto single = imp->second.single.find(name);
        // Returns even when the imported class was not scanned: an explicit import outranks a
        // class of the same name in the unit's own package.
        if (single != imp->second.single.end()) return qualified(single->second);
    }
    if (const std::int32_t same = lookup(join(unit.package, name)); same != kNoClass) return classRef(same);
    if (imp != imports_.end()) {
        for (const std::string& pkg : imp->second.onDemand) {
            if (const std::int32_t id = lookup(pkg + "." + name); id != kNoClass) return classRef(id);
            if (frontend::libraryHasType(kJava, {pkg, name})) return TypeRef{pkg, name, kNoClass};
        }
    }
    // Asked before the fixed list, so that a scanned java.lang class comes back with its id and
    // its members can be searched.
    if (const std::int32_t id = lookup("java.lang." + name); id != kNoClass) return classRef(id);
    for (std::string_view l : kJavaLang)
        if (l == name) return TypeRef{"java.lang", name, kNoClass};
    // A type that nothing above explains, in a file with one on-demand import
    // of a library package, can only come from there.
    if (imp != imports_.end()) {
        // With on-demand imports of java.util and one scanned package, only java.util counts, so
        // an unexplained Foo becomes java.util.Foo. Two library packages leave no way to choose.
        // The capital is required because resolveName also passes names of variables and packages
        // through here.
        const std::string* only = nullptr;
        std::size_t library = 0;
        for (const std::string& pkg : imp->second.onDemand)
            if (!packages_.count(pkg) && lookup(pkg) == kNoClass) only = &pkg, ++library;
        if (library == 1 && startsUpper(name)) return TypeRef{*only, name, kNoClass};
    }
    return {};
}

TypeRef Program::resolveType(const JavaUnit& unit, std::int32_t cls, const std::string& written) const {
    if (written.empty()) return {};
    const std::size_t dot = written.find('.');
    // Only the first segment depends on scope. With java.util.Map imported, Map.Entry resolves Map
    // here and adds Entry below, whereas java.util.List finds no type called java and is taken as
    // a qualified name.
    TypeRef t = simpleType(unit, cls, written.substr(0, dot));
    if (dot == std::string::npos) return t;
    if (!t.known()) return qualified(written);
    for (std::size_t at = dot; at < written.size();) {
        const std::size_t next = written.find('.', at + 1);
        t = nested(t, written.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next == std::string::npos ? written.size() : next;
    }
    return t;
}

// -- members --------------------------------------------------------------------

std::int32_t Program::findField(const TypeRef& type, const std::string& name) const {
    // Goes breadth first from the class itself, so a field of its own hides an inherited one of
    // the same name. A type that was not scanned leaves the queue empty, and the result is -1.
    Ancestors queue;
    queue.push(type.cls);
    for (std::size_t i = 0; i < queue.size; ++i) {
        const ClassInfo& c = classes_[static_cast<std::size_t>(queue.at[i])];
        const auto it = c.fields.find(name);
        if (it != c.fields.end()) return it->second;
        queue.push(c.super.cls);
        for (const TypeRef& t : c.interfaces) queue.push(t.cls);
    }
    return -1;
}

// Matches by name alone, without the arguments. When no scanned ancestor declares the method,
// firstExternal names the first supertype met outside the scanned sources, which may declare it.
Program::MethodHit Program::findMethod(std::int32_t cls, const std::string& name) const {
    MethodHit hit;
    Ancestors queue;
    queue.push(cls);
    for (std::size_t i = 0; i < queue.size; ++i) {
        const ClassInfo& c = classes_[static_cast<std::size_t>(queue.at[i])];
        const auto it = c.methods.find(name);
        if (it != c.methods.end()) {
            hit.found = true;
            // An anonymous class has no name to resolve on: its supertype stands for it.
            hit.owner = c.name.empty() ? c.super : classRef(queue.at[i]);
            hit.returns = type(it->second);
            return hit;
        }
        auto visit = [&](const TypeRef& t) {
            if (t.cls != kNoClass) queue.push(t.cls);
            else if (t.known() && !hit.firstExternal.known()) hit.firstExternal = t;
        };
        visit(c.super);
        for (const TypeRef& t : c.interfaces) visit(t);
    }
    return hit;
}

TypeRef Program::libraryReturn(const TypeRef& owner, const std::string& method) const {
    const auto r = frontend::libraryReturnType(kJava, {owner.package, owner.className}, method);
    if (!r) return {};
    // Going through named gives the result a class id if that type happens to be scanned, so a
    // call chained onto it can be looked up in the sources.
    return named(std::string(r->package), std::string(r->className));
}

// Gives the classes that could supply `member`, in import order. An import of that very member
// gives its class with false, while an on-demand import gives its class with true whatever the
// member, so callers must check that the class really has it.
std::vector<std::pair<TypeRef, bool>> Program::staticImportOwners(const JavaUnit& unit, const std::string& member) const {
    std::vector<std::pair<TypeRef, bool>> owners;
    const auto imp = imports_.find(&unit);
    if (imp == imports_.end()) return owners;
    for (const Import& s : imp->second.statics) {
        const std::size_t dot = s.name.rfind('.');
        TypeRef owner;
        if (s.onDemand) owner = qualified(s.name);
        else if (dot != std::string::npos && s.name.compare(dot + 1, std::string::npos, member) == 0)
            owner = qualified(s.name.substr(0, dot));
        if (owner.known()) owners.emplace_back(std::move(owner), s.onDemand);
    }
    return owners;
}

Resolved Program::resolveName(const JavaUnit& unit, std::int32_t cls, const std::string& name) const {
    for (std::int32_t k = cls; k != kNoClass; k = classes_[static_cast<std::size_t>(k)].outer) {
        // Only cls is filled in, as findField reads nothing else of the type.
        const std::int32_t f = findField(TypeRef{{}, {}, k}, name);
        if (f >= 0) return fromField(f);
    }
    for (const auto& [owner, onDemand] : staticImportOwners(unit, name)) {
        const std::int32_t f = findField(owner, name);
        if (f >= 0) return fromField(f);
    }
    Resolved r;
    // Fields were tried first, so a variable wins over a type of the same name. A lower-case name
    // that is neither may start a package and becomes a prefix, and an unexplained capitalized one
    // leaves the result empty.
    r.type = simpleType(unit, cls, name);
    if (r.type.known()) r.isType = true;
    else if (!startsUpper(name)) r.packagePrefix = name;
    return r;
}

Resolved Program::resolveMember(const Resolved& object, const std::string& member) const {
    Resolved r;
    // Extends a package name one segment at a time until a class appears: `java` and then `util`
    // make the prefix java.util, and List then ends it as a type. A scanned class is checked
    // first, so one with a lower-case name is found too.
    if (!object.packagePrefix.empty()) {
        const std::string full = object.packagePrefix + "." + member;
        if (const std::int32_t id = lookup(full); id != kNoClass) {
            r.type = classRef(id);
            r.isType = true;
        } else if (startsUpper(member)) {
            r.type = TypeRef{object.packagePrefix, member, kNoClass};
            r.isType = true;
        } else {
            r.packagePrefix = full;
        }
        return r;
    }
    if (!object.type.known() && object.type.cls == kNoClass) return r;
    const std::int32_t f = findField(object.type, member);
    if (f >= 0) return fromField(f);
    // Reached only after the field lookup failed, so a scanned constant such as Limits.MAX is not
    // taken for a nested class.
    if (object.isType && startsUpper(member)) {
        r.type = nested(object.type, member);
        r.isType = true;
    }
    return r;
}

// Sets only the owner and the return type of `into`, and leaves both untouched when the receiver's
// type is unknown.
void Program::resolveCall(const JavaUnit& unit, std::int32_t cls, const Resolved* receiver, const std::string& method,
                          Resolved& into) const {
    if (receiver) {
        const TypeRef& t = receiver->type;
        if (!receiver->packagePrefix.empty() || (!t.known() && t.cls == kNoClass)) return;
        const MethodHit hit = findMethod(t.cls, method);
        if (hit.found) {
            into.owner = hit.owner;
            into.type = hit.returns;
            return;
        }
        // Not declared in the scanned sources: a library class, or one that a
        // scanned class inherits from, declares it.
        into.owner = t.cls == kNoClass ? t : hit.firstExternal.known() ? hit.firstExternal : t;
        into.type = libraryReturn(into.owner, method);
        return;
    }
    // Methods found in scanned code come first, from the innermost class outwards. A library
    // ancestor is only a presumption, so it has to wait until the static imports have been tried.
    for (std::int32_t k = cls; k != kNoClass; k = classes_[static_cast<std::size_t>(k)].outer) {
        const MethodHit hit = findMethod(k, method);
        if (hit.found) {
            into.owner = hit.owner;
            into.type = hit.returns;
            return;
        }
    }
    for (const auto& [owner, onDemand] : staticImportOwners(unit, method)) {
        const MethodHit hit = findMethod(owner.cls, method);
        // An on-demand import of a scanned class without this method cannot be its source. A
        // library class cannot be checked that way, so the first one met is accepted.
        if (onDemand && owner.cls != kNoClass && !hit.found) continue;
        into.owner = hit.found ? hit.owner : owner;
        into.type = hit.found ? hit.returns : libraryReturn(owner, method);
        return;
    }
    // Repeats the walk for the library supertypes that the first loop passed over, again with the
    // innermost class first.
    for (std::int32_t k = cls; k != kNoClass; k = classes_[static_cast<std::size_t>(k)].outer) {
        const MethodHit hit = findMethod(k, method);
        if (hit.firstExternal.known()) {
            into.owner = hit.firstExternal;
            into.type = libraryReturn(hit.firstExternal, method);
            return;
        }
    }
    // Nothing explains the call, so it is put down to the class around it, or to the supertype if
    // that class is anonymous. The return type stays empty.
    if (cls != kNoClass) {
        const ClassInfo& c = classes_[static_cast<std::size_t>(cls)];
        into.owner = c.name.empty() ? c.super : classRef(cls);
    }
}

TypeRef Program::callbackParameter(const TypeRef& owner, const std::string& method) const {
    const auto r = frontend::libraryCallbackParameter(kJava, {owner.package, owner.className}, method);
    if (!r) return {};
    return named(std::string(r->package), std::string(r->className));
}

// -- symbols --------------------------------------------------------------------

const Resolved& Resolver::get(std::int32_t sym) {
    // An index out of range, which includes negative ones, gives the shared unknown result, so
    // callers need not check a symbol first.
    if (sym < 0 || static_cast<std::size_t>(sym) >= slot_.size()) return unknown_;
    std::int32_t& slot = slot_[static_cast<std::size_t>(sym)];
    if (slot >= 0) return done_[static_cast<std::size_t>(slot)];
    // A local whose initializer names itself, or a chain too deep: unknown.
    if (slot == kBusy || depth_ > kMaxResolveDepth) return unknown_;
    // Marked before compute runs, since that may come back to this symbol. A refusal for depth
    // stores nothing, so the symbol can still be computed when asked for from a shallower place.
    slot = kBusy;
    ++depth_;
    Resolved r = compute(unit_.syms[static_cast<std::size_t>(sym)]);
    --depth_;
    typeValue(r);
    // Nested calls have added their own results by now, so this result's index is known only after
    // the push.
    done_.push_back(std::move(r));
    slot_[static_cast<std::size_t>(sym)] = static_cast<std::int32_t>(done_.size() - 1);
    return done_.back();
}

Value Resolver::concat(std::int32_t first, std::int32_t count) {
    // Stays unknown if there are no parts.
    Value acc;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t part = unit_.parts[static_cast<std::size_t>(first + i)];
        Value v = get(part).value;
        if (i == 0) {
            acc = std::move(v);
            continue;
        }
        // Folding from the left as Java does makes "x" + 1 + 2 into "x12": once a string has been
        // met, each later part is appended as text.
        if (acc.kind == Value::kString || v.kind == Value::kString) {
            frontend::FoldedString s = asText(acc);
            s.append(asText(v));
            acc.kind = Value::kString;
            acc.text = std::move(s);
        } else if ((acc.kind == Value::kInteger || acc.kind == Value::kChar) &&
                   (v.kind == Value::kInteger || v.kind == Value::kChar) && acc.text.isKnown() && v.text.isKnown()) {
            // Numbers add before they join a string: 1 + 2 + "x" is "3x".
            acc.kind = Value::kInteger;
            // The unsigned detour makes an overflow wrap at 64 bits instead of being undefined. A
            // char counts by its code, so 'a' + 1 is 97 + 1 = 98.
            acc.number = static_cast<std::int64_t>(static_cast<std::uint64_t>(acc.number) + static_cast<std::uint64_t>(v.number));
            acc.text = frontend::FoldedString::known(std::to_string(acc.number));
        } else {
            // This does not end the fold: if a string follows, the result is again a string, with
            // an unknown piece in front of it.
            acc = Value{};
        }
    }
    return acc;
}

Resolved Resolver::compute(const Sym& sym) {
    Resolved r;
    struct {
        SymKind kind;
        std::int32_t a, b;
        std::string text;
    } const s{sym.kind, sym.a, sym.b, std::string(unit_.text(sym.text()))};
    const std::int32_t base = unit_.classBase;
    // Symbols number classes within their unit and Program wants global ids. kNoClass must pass
    // unchanged, since adding the base could make it the id of some other class.
    auto cls = [&](std::int32_t local) { return local == kNoClass ? kNoClass : base + local; };
    switch (s.kind) {
        case SymKind::kLiteral:
            r.value.text = frontend::FoldedString::known(s.text);
            switch (s.a) {
                case kStringLiteral:
                    r.value.kind = Value::kString;
                    r.type = TypeRef{"java.lang", "String", kNoClass};
                    break;
                case kCharLiteral:
                    r.value.kind = Value::kChar;
                    if (s.text.size() == 1) r.value.number = static_cast<unsigned char>(s.text[0]);
                    else r.value.kind = Value::kOther;  // beyond ASCII: joins strings, adds to nothing
                    break;
                case kIntegerLiteral:
                    r.value.kind = Value::kInteger;
                    if (std::from_chars(s.text.data(), s.text.data() + s.text.size(), r.value.number).ec != std::errc())
                        r.value.kind = Value::kOther;  // beyond 64 bits: kept as text
                    break;
                default: r.value.kind = Value::kOther; break;
            }
            break;
        case SymKind::kConcat: {
            r.value = concat(s.a, s.b);
            // True when at least one part was a string. A sum such as 1 + 2 has a value but gets
            // no type.
            if (r.value.kind == Value::kString) r.type = TypeRef{"java.lang", "String", kNoClass};
            break;
        }
        case SymKind::kLocal: {
            const Local& l = unit_.locals[static_cast<std::size_t>(s.a)];
            // The declared type wins, and a local without one takes the type of its initializer.
            const std::int32_t typeFrom = l.type != kNoSym ? l.type : l.init;
            if (typeFrom != kNoSym) r.type = get(typeFrom).type;
            // The value that reaches this use: one text here; link's graph has them all.
            if (sym.b != kNoSym) r.value = get(sym.b).value;
            break;
        }
        case SymKind::kMerge: {
            // One text only when every alternative is the same one.
            for (std::int32_t i = 0; i < s.b; ++i) {
                const Resolved& alt = get(unit_.parts[static_cast<std::size_t>(s.a + i)]);
                if (i == 0) {
                    r.type = alt.type;
                    r.value = alt.value;
                } else if (alt.value.kind != r.value.kind || alt.value.text.value() != r.value.text.value()) {
                    // A later alternative cannot bring the text back: with "a", "b", "a" the
                    // second clears the value, and the third then differs from it in kind. The
                    // type stays that of the first.
                    r.value = Value{};
                }
            }
            break;
        }
        case SymKind::kOp:
        case SymKind::kUnknown: break;
        case SymKind::kName: r = program_.resolveName(unit_, cls(s.a), s.text); break;
        case SymKind::kField: r = program_.resolveMember(get(s.a), s.text); break;
        case SymKind::kThis: r.type = program_.classRef(cls(s.a)); break;
        case SymKind::kSuper: r.type = program_.superOf(cls(s.a)); break;
        case SymKind::kType: r.type = program_.resolveType(unit_, cls(s.a), s.text); break;
        case SymKind::kCall: {
            if (s.a == kNoSym) {
                program_.resolveCall(unit_, cls(s.b), nullptr, s.text, r);
            } else {
                // get's results stay in place (a deque), so the reference outlives further lookups.
                const Resolved& receiver = get(s.a);
                program_.resolveCall(unit_, cls(s.b), &receiver, s.text, r);
            }
            break;
        }
        case SymKind::kNew: r.type = get(s.a).type; break;
        case SymKind::kCallbackParameter: {
            const Resolved& call = get(s.a);
            // The method's name is the text of the call symbol itself, and the call must be
            // resolved first because its owner is the other half of the lookup.
            r.type = program_.callbackParameter(call.owner, std::string(unit_.text(unit_.syms[static_cast<std::size_t>(s.a)].text())));
            break;
        }
        case SymKind::kCast: {
            // The type comes from the cast and the value from the operand, so (Object) "x" is an
            // Object that still has the text x.
            r.type = get(s.a).type;
            if (s.b != kNoSym) r.value = get(s.b).value;
            break;
        }
    }
    return r;
}

}  // namespace scanner::java
