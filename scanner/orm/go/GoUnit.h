// What the gorm front end keeps of one Go file between read and link: the
// declarations that name models and their tables, and each function's calls
// as paths of steps whose types link resolves across packages. No syntax
// tree is kept.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "scanner/frontend/FrontEnd.h"

namespace scanner::orm::go {

// A type as the source writes it, pointers dropped: `*models.User`,
// `[]User`, `interface{}`.
struct TypeRef {
    std::string package;    // import path; "" for the file's own package or a built-in
    std::string name;       // "" when not a named type
    std::uint8_t elems = 0; // slices, arrays and maps around the named type
    bool any = false;       // interface{}, any or a type parameter: a helper's model
};

struct Expr;

// One step of a path: `x`, `.f`, `.m(args)`, `f(args)`, `[i]`, `&T{}`, "text".
struct Step {
    enum class Kind : std::uint8_t { Name, Type, Field, Call, Elem, String, Bool };
    Kind kind = Kind::Name;
    std::string text;        // Name, Field: the identifier; Call: the method ("" calls the path so far); String: the value
    TypeRef type;            // Type
    std::vector<Expr> args;  // Call
    std::int32_t line = 0;   // Call: where its name stands
    std::int32_t column = 0;
};

// An expression as a path of steps; empty when it is nothing that link follows.
struct Expr {
    std::vector<Step> steps;
};

// A variable of a function or package: its declared type, or the value it
// was first given (`result` picks one of a call's results).
struct Variable {
    std::string name;
    TypeRef declared;
    bool hasDeclared = false;
    Expr init;
    std::uint8_t result = 0;
    bool ranged = false;  // `for _, v := range init`: an element of it
};

struct Function {
    std::string name;
    std::string receiverType;  // the method's type name; "" for a function
    std::string receiverName;
    std::vector<Variable> params;  // declared types only
    std::vector<TypeRef> results;
    std::vector<Variable> locals;  // including the parameters of func literals
    std::vector<Expr> calls;       // every outermost call of the body, in source order
};

struct Field {
    std::string name;  // the type's name for an embedded field
    TypeRef type;
    bool embedded = false;
    std::string many2many;  // the join table of a `gorm:"many2many:..."` tag
};

struct Struct {
    std::string name;
    std::vector<Field> fields;
};

// What `func (T) TableName() string` returns: a literal or a constant's path.
struct TableNameMethod {
    std::string type;
    Expr value;
};

struct GoUnit : frontend::Unit {
    std::string folder;  // the package: the file's folder
    bool parsed = false;
    bool outOfTime = false;  // the parse ran past its budget: nothing was read
    std::unordered_map<std::string, std::string> imports;  // name in this file -> import path
    std::vector<Struct> structs;
    std::vector<std::string> interfaces;  // a parameter of one of them may be any model
    std::vector<TableNameMethod> tableNames;
    std::vector<Variable> constants;  // string constants only, by their value
    std::vector<Variable> variables;  // package variables
    std::vector<Function> functions;
    // The naming strategy that the file configures.
    bool singularTable = false;
    std::string tablePrefix;
    bool hasTablePrefix = false;
    // What link gives the file: its statements, in source order.
    std::vector<frontend::Statement> statements;
};

// True when the file may hold a model or a gorm call; the others are not parsed.
bool mayMatter(std::string_view text);

// Parses `file` (when it may matter) and keeps what link needs.
void readGoFile(const frontend::SourceFile& file, GoUnit& unit);

}  // namespace scanner::orm::go
