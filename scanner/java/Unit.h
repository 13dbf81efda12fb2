// What the Java front end keeps of one file between read and translate: the
// file's declarations (package, imports, classes with their fields and
// methods) and its statements, already in the model's shape, whose types and
// string values are still symbols naming what only link can resolve (a field
// of a superclass in another file, a constant of another class).
//
// A symbol is a small expression: a literal, a concatenation, a name, a field
// of another symbol, a call on another symbol, a type as written. Symbols
// refer to each other and to classes by index within the unit, so a unit
// needs no pointers and is moved between threads as a whole. Written by read
// on one thread, read by link, then read and memoised by translate on one
// thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/frontend/FrontEnd.h"

namespace scanner::java {

constexpr std::int32_t kNoSym = -1;
constexpr std::int32_t kNoClass = -1;

enum class SymKind : std::uint8_t {
    kLiteral,  // text: the value; a: LiteralType
    kConcat,   // `+` of operands: parts[a, a + b)
    kLocal,    // a: index into locals; b: the value that reaches this use (kNoSym: none
               // did, e.g. a parameter's)
    kName,     // an unqualified name that is no local: text; a: the class it appears in
    kField,    // a: the object's symbol; text: the member name
    kThis,     // a: the class
    kSuper,    // a: the class whose superclass is meant
    kType,     // a type as written (generics dropped): text; a: the class it appears in
    kCall,     // text: method name; a: receiver symbol or kNoSym; b: the class it appears in
    kNew,      // a: the created type's kType symbol
    kCast,     // a: the kType symbol; b: the operand's symbol
    kCallbackParameter,  // the first parameter of a lambda passed to the kCall a
    kMerge,    // where control flow joins: the alternatives are parts[a, a + b)
    kOp,       // a text operation of the library (see TextOp): operands parts[a, a + b); text: the op
    kUnknown,  // a value the reader could not follow
};

// The library's text operations that read recognises by name, as kOp's text.
namespace op {
constexpr std::string_view kPrintf = "printf";      // format, arguments
constexpr std::string_view kBraces = "braces";      // format, arguments ({0} style)
constexpr std::string_view kJoin = "join";          // separator, the parts or one collection
constexpr std::string_view kList = "list";          // the elements
constexpr std::string_view kElements = "elements";  // a collection: any of its elements
constexpr std::string_view kSplit = "split";        // text, separator literal
constexpr std::string_view kHole = "hole";          // no operands: text known only at run time
}  // namespace op

enum LiteralType : std::int32_t { kStringLiteral, kCharLiteral, kIntegerLiteral, kOtherLiteral };

// A piece of JavaUnit::pool.
struct Text {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Sixteen bytes: a file has as many symbols as it has names and literals.
struct Sym {
    std::uint32_t offset = 0;  // the text, in the pool
    std::uint32_t size : 24;   // a longer text is kept empty (unknown)
    SymKind kind : 8;
    std::int32_t a = kNoSym;
    std::int32_t b = kNoSym;
    Text text() const { return Text{offset, size}; }
    void setText(Text t) {
        const bool fits = t.size < (1u << 24);
        offset = fits ? t.offset : 0;
        size = fits ? t.size : 0;
    }
};

constexpr std::int32_t kNoTarget = -1;
// An unqualified call's implicit `this`, at the call's own position: kept as a
// mark, not as a node, for it is a third of all targets.
constexpr std::int32_t kThisTarget = -2;

// A model node as read keeps it until translate: flat, its text in the pool,
// its children (a container's) or arguments (a call's) a run of
// JavaUnit::nodes. A tenth of a frontend::Node's size, which matters when
// every file's statements wait for link at once.
struct PendingNode {
    std::int16_t kind = 0;     // every kind and subkind in ModelNumbers.h fits
    std::int16_t subkind = 0;
    Text text;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::uint32_t first = 0;  // the run of children or arguments
    std::uint32_t count = 0;
    std::int32_t target = kNoTarget;  // index into JavaUnit::nodes, kNoTarget or kThisTarget
};

struct PendingStatement {
    std::int32_t type = 0;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::uint32_t first = 0;  // its top-level nodes: a run of JavaUnit::nodes
    std::uint32_t count = 0;
};

struct Local {
    std::int32_t type = kNoSym;  // kType symbol; kNoSym for `var` and untyped lambda parameters
    std::int32_t init = kNoSym;  // the initializer's symbol
    bool assigned = false;       // assigned after its declaration: not effectively final
    std::int16_t parameter = -1; // a method's or constructor's parameter: its 0-based index
};

// What link lowers of one method or constructor into the program's graph of
// texts (values/Flow.h): which parameters and return can carry a text, its
// returns, and the run of fixups (its calls) that stand in it.
struct FunctionDecl {
    std::int32_t cls = kNoClass;
    std::string name;  // "<init>" for a constructor
    std::int32_t arity = 0;
    bool varargs = false;
    bool textReturn = false;
    std::uint64_t textParameters = 0;  // bit i: parameter i may carry a text
    std::vector<std::int32_t> returns;  // each return statement's value
    std::uint32_t firstFixup = 0, endFixup = 0;
};

// `target = value` where target is a field, or a field's initializer: what
// the field's slot is given, from within function (into JavaUnit::functions;
// -1: an initializer).
struct FieldWrite {
    std::int32_t target = kNoSym;  // kName or kField symbol
    std::int32_t value = kNoSym;
    std::int32_t function = -1;
};

struct FieldDecl {
    std::string name;
    std::int32_t type = kNoSym;      // kType symbol
    std::int32_t constant = kNoSym;  // the initializer of a final field, else kNoSym
};

struct MethodDecl {
    std::string name;
    std::int32_t returns = kNoSym;  // kType symbol; kNoSym for void
};

struct ClassDecl {
    std::string name;  // qualified within the package ("Outer.Inner"); "" when anonymous
    std::string simpleName;
    std::int32_t outer = kNoClass;  // the class it is declared in
    std::int32_t super = kNoSym;    // kType symbol, resolved in the outer scope
    std::vector<std::int32_t> interfaces;
    std::vector<FieldDecl> fields;
    std::vector<MethodDecl> methods;  // in source order; the first of overloads gives the return type
};

struct Import {
    std::string name;  // as written, without `.*`
    bool isStatic = false;
    bool onDemand = false;
};

// How translate completes a node that read built: a call's static type or an
// argument's value. Kept in the order in which translate meets the nodes (see
// Translate.cpp).
struct Fixup {
    enum Kind : std::uint8_t { kMethod, kConstructor, kSuperConstructor, kThisConstructor, kArgument };
    Kind kind;
    // kMethod: the kCall symbol; kConstructor: the kType symbol; kArgument:
    // its value's symbol; kSuperConstructor and kThisConstructor: the class.
    std::int32_t ref = kNoSym;
};

// Gives a container's storage back. `v = {}` would not: it picks the
// initializer-list assignment, which empties the container and keeps its room.
template <class Container>
void releaseStorage(Container& c) {
    Container().swap(c);
}

struct JavaUnit : frontend::Unit {
    std::string path;
    std::string package;
    std::vector<Import> imports;      // until link, which keeps its own copy
    std::vector<ClassDecl> classes;   // until link, likewise
    std::vector<Sym> syms;
    std::vector<std::int32_t> parts;  // kConcat operands
    std::vector<Local> locals;
    std::vector<Fixup> fixups;
    std::vector<FunctionDecl> functions;  // until link
    std::vector<FieldWrite> fieldWrites;  // until link
    std::vector<PendingNode> nodes;
    std::vector<PendingStatement> statements;  // in source order
    std::string pool;                          // the texts of symbols and nodes
    std::vector<frontend::Warning> warnings;
    bool syntaxErrors = false;
    std::int32_t firstErrorLine = 0;  // with syntaxErrors
    bool outOfTime = false;  // the parse ran past its budget: nothing was read
    bool translated = false;
    std::int32_t classBase = 0;  // set by link: the global index of classes[0]
    // Set by link: the graph's expression of the fixups whose value it
    // computes (an argument) or whose call may be a wrapper's, by fixup index,
    // in order.
    std::vector<std::pair<std::uint32_t, std::int32_t>> flowIds;

    std::string_view text(Text t) const { return std::string_view(pool).substr(t.offset, t.size); }
    Text keep(std::string_view s) {
        const Text t{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(s.size())};
        pool.append(s);
        return t;
    }
};

}  // namespace scanner::java
