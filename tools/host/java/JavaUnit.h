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
#include <vector>

#include "tools/host/frontend/FrontEnd.h"

namespace host::java {

constexpr std::int32_t kNoSym = -1;
constexpr std::int32_t kNoClass = -1;

enum class SymKind : std::uint8_t {
    kLiteral,  // text: the value; a: LiteralType
    kConcat,   // `+` of operands: parts[a, a + b)
    kLocal,    // a: index into locals
    kName,     // an unqualified name that is no local: text; a: the class it appears in
    kField,    // a: the object's symbol; text: the member name
    kThis,     // a: the class
    kSuper,    // a: the class whose superclass is meant
    kType,     // a type as written (generics dropped): text; a: the class it appears in
    kCall,     // text: method name; a: receiver symbol or kNoSym; b: the class it appears in
    kNew,      // a: the created type's kType symbol
    kCast,     // a: the kType symbol; b: the operand's symbol
};

enum LiteralType : std::int32_t { kStringLiteral, kCharLiteral, kIntegerLiteral, kOtherLiteral };

struct Sym {
    SymKind kind;
    std::int32_t a = kNoSym;
    std::int32_t b = kNoSym;
    std::string text;
};

struct Local {
    std::int32_t type = kNoSym;  // kType symbol; kNoSym for `var` and untyped lambda parameters
    std::int32_t init = kNoSym;  // the initializer's symbol
    bool assigned = false;       // assigned after its declaration: not effectively final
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
// JavaTranslate.cpp).
struct Fixup {
    enum Kind : std::uint8_t { kMethod, kConstructor, kSuperConstructor, kThisConstructor, kArgument };
    Kind kind;
    std::int32_t sym = kNoSym;  // kMethod: the kCall; kConstructor: the kType; kArgument: its value
    std::int32_t cls = kNoClass;  // the constructor calls' class
};

struct JavaUnit : frontend::Unit {
    std::string path;
    std::string package;
    std::vector<Import> imports;
    std::vector<ClassDecl> classes;
    std::vector<Sym> syms;
    std::vector<std::int32_t> parts;  // kConcat operands
    std::vector<Local> locals;
    std::vector<Fixup> fixups;
    std::vector<frontend::Statement> statements;
    std::vector<frontend::Warning> warnings;
    bool syntaxErrors = false;
    bool translated = false;
    std::int32_t classBase = 0;  // set by link: the global index of classes[0]
};

}  // namespace host::java
