// The Java classes of every scanned file, joined: who extends whom, the
// fields' types and constant values, the methods' return types, and the
// resolution of a unit's symbols against them (types through imports,
// packages and java.lang; names through fields, outer classes and static
// imports; calls through the receiver's class and its superclasses, then the
// library table).
//
// link() builds it and computes everything that another file may ask for
// (the class table and the types on several threads; constants are folded
// across classes on one, lazily, with cycles and deep chains cut to
// unknown). Afterwards it is only read, so any number of Resolvers may run on
// it at once, one per unit.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scanner/frontend/StringFold.h"
#include "scanner/java/Unit.h"

namespace scanner::java {

// A type as the model names it: package and class ("Map.Entry" for a nested
// one), and the scanned class when there is one.
struct TypeRef {
    std::string package;
    std::string className;
    std::int32_t cls = kNoClass;
    bool known() const { return !className.empty(); }
};

// A compile-time value, or what is known of one: its Java type and its text.
struct Value {
    enum Kind : std::uint8_t { kUnknown, kString, kInteger, kChar, kOther };
    Kind kind = kUnknown;
    frontend::FoldedString text;  // known when the value (or part of it, for a string) is
    std::int64_t number = 0;      // kInteger and kChar with a known text
};

// What a symbol comes to.
struct Resolved {
    TypeRef type;               // the static type of the value, or the type a type name names
    bool isType = false;        // the symbol names a type (a static call's receiver)
    std::string packagePrefix;  // the symbol is (the start of) a package name
    Value value;
    TypeRef owner;              // kCall: the type the method resolves on
    std::int32_t field = -1;    // the scanned field the symbol reads, program-wide, or -1
};

class Program {
public:
    // Joins the units (in sorted file order: the first of two classes of the
    // same name wins) and computes every class's, field's and method's types,
    // the same for any number of `threads`: linkTypes, then foldConstants.
    void link(const std::vector<JavaUnit*>& units, unsigned threads = 1);
    // link's two steps. After linkTypes the classes, their supertypes and the
    // members' types are settled and only read; foldConstants, on one thread,
    // then gives every field its type and constant value (a constant names
    // others, in any file), writing nothing that classCount, supertypes,
    // globalClass and classRef read, so that those may be called beside it.
    void linkTypes(const std::vector<JavaUnit*>& units, unsigned threads = 1);
    void foldConstants();
    // Drops the declarations that link copied from the units, once nothing
    // more is lowered from them, each unit's on its own on `threads`.
    static void release(const std::vector<JavaUnit*>& units, unsigned threads = 1);

    std::int32_t classCount() const { return static_cast<std::int32_t>(classes_.size()); }
    // The scanned classes that `cls` extends or implements directly.
    std::vector<std::int32_t> supertypes(std::int32_t cls) const;
    // A scanned field's type, program-wide id.
    const TypeRef& fieldType(std::int32_t id) const { return type(fields_[static_cast<std::size_t>(id)].type); }

    std::int32_t globalClass(const JavaUnit& unit, std::int32_t local) const {
        return local == kNoClass ? kNoClass : unit.classBase + local;
    }
    TypeRef classRef(std::int32_t cls) const;
    // The type that a constructor call `super(...)` of `cls` creates.
    TypeRef superOf(std::int32_t cls) const;

    TypeRef resolveType(const JavaUnit& unit, std::int32_t cls, const std::string& written) const;
    // An unqualified name that is no local, seen in `cls`.
    Resolved resolveName(const JavaUnit& unit, std::int32_t cls, const std::string& name) const;
    // `object.member`, where member is a field or a nested type.
    Resolved resolveMember(const Resolved& object, const std::string& member) const;
    // A call of `method` on `receiver` (nullptr: unqualified, in `cls`): the
    // type it resolves on and its return type.
    void resolveCall(const JavaUnit& unit, std::int32_t cls, const Resolved* receiver, const std::string& method,
                     Resolved& into) const;
    // The first parameter of a lambda passed to `method` resolved on `owner`.
    TypeRef callbackParameter(const TypeRef& owner, const std::string& method) const;

private:
    struct FieldInfo {
        JavaUnit* unit = nullptr;
        std::int32_t typeSym = kNoSym;
        std::int32_t constantSym = kNoSym;
        std::int32_t type = kNoType;  // in types_
        Value value;
        std::uint8_t state = 0;  // 0 not computed, 1 being computed, 2 done
    };
    struct ClassInfo {
        JavaUnit* unit = nullptr;
        std::int32_t local = kNoClass;
        std::string package, name, simpleName;
        std::int32_t outer = kNoClass;
        TypeRef super;
        std::vector<TypeRef> interfaces;
        std::unordered_map<std::string, std::int32_t> members;  // nested classes by simple name
        std::unordered_map<std::string, std::int32_t> fields;   // index into fields_
        std::unordered_map<std::string, std::int32_t> methods;  // return types, in types_
    };
    struct Imports {
        std::unordered_map<std::string, std::string> single;  // simple name -> qualified name
        std::vector<std::string> onDemand;
        std::vector<Import> statics;
    };
    struct MethodHit {
        bool found = false;
        TypeRef owner, returns, firstExternal;
    };

    // The methods' return types and the fields' types, each once: a program
    // has few types and many members. A deque, so that a type handed out
    // stays where it is while link adds more; entry kNoType is the unknown one.
    static constexpr std::int32_t kNoType = 0;
    mutable std::deque<TypeRef> types_{TypeRef{}};
    // A type's key views the strings of its entry in types_, which stays put:
    // with a string built per member as its key, entering the methods' return
    // types took 11 to 15 ms of the JDK's link on one thread of fifteen, 5 to 8 without.
    struct TypeKey {
        std::string_view package, className;
        std::int32_t cls;
        bool operator==(const TypeKey& o) const { return cls == o.cls && className == o.className && package == o.package; }
    };
    struct TypeKeyHash {
        std::size_t operator()(const TypeKey& k) const;
    };
    mutable std::unordered_map<TypeKey, std::int32_t, TypeKeyHash> typeIndex_;  // while linking
    std::int32_t intern(TypeRef type) const;
    const TypeRef& type(std::int32_t id) const { return types_[static_cast<std::size_t>(id)]; }

    std::vector<ClassInfo> classes_;
    // Fields are computed on first use while linking (a constant may name a
    // constant of a class that comes later) and only read afterwards.
    mutable std::vector<FieldInfo> fields_;
    mutable std::vector<TypeRef> fieldTypes_;  // while linking: each field's type, until the field is computed
    std::unordered_map<std::string, std::int32_t> byName_;  // "package.Outer.Inner"
    std::unordered_set<std::string> packages_;              // those with a scanned class
    std::unordered_map<const JavaUnit*, Imports> imports_;
    mutable std::unordered_map<const JavaUnit*, std::unique_ptr<class Resolver>> linkResolvers_;
    bool linked_ = false;
    mutable int linkDepth_ = 0;

    std::int32_t lookup(const std::string& qualified) const;
    // The classes whose static `member` the file's static imports may bring
    // in, in import order, each with whether its import is on demand.
    std::vector<std::pair<TypeRef, bool>> staticImportOwners(const JavaUnit& unit, const std::string& member) const;
    TypeRef named(std::string package, std::string className) const;
    TypeRef qualified(const std::string& name) const;
    TypeRef simpleType(const JavaUnit& unit, std::int32_t cls, const std::string& name) const;
    TypeRef nested(const TypeRef& outer, const std::string& name) const;
    std::int32_t findField(const TypeRef& type, const std::string& name) const;
    MethodHit findMethod(std::int32_t cls, const std::string& name) const;
    TypeRef libraryReturn(const TypeRef& owner, const std::string& method) const;
    const FieldInfo& field(std::int32_t id) const;
    Resolver& linkResolver(JavaUnit& unit) const;
    Resolved fromField(std::int32_t id) const;
};

// Resolves the symbols of one unit, memoised. Not shared between threads.
class Resolver {
public:
    Resolver(const Program& program, JavaUnit& unit)
        : program_(program), unit_(unit), slot_(unit.syms.size(), kNotYet) {}
    const Resolved& get(std::int32_t sym);

private:
    static constexpr std::int32_t kNotYet = -1;
    static constexpr std::int32_t kBusy = -2;
    const Program& program_;
    JavaUnit& unit_;
    std::vector<std::int32_t> slot_;  // per symbol: its index in done_, or kNotYet, or kBusy
    std::deque<Resolved> done_;       // a deque: references stay valid as it grows
    int depth_ = 0;
    Resolved unknown_;

    Resolved compute(const Sym& sym);
    Value concat(std::int32_t first, std::int32_t count);
};

// Fold a value's Java type from its static type where the value says nothing.
void typeValue(Resolved& r);

}  // namespace scanner::java
