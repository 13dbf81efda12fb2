// What the Go front end keeps of one file between read and translate: the
// file's declarations and its statements as a small expression graph whose
// names are already bound to their scopes, but whose types and constant values
// may still come from other files of the package (a Go package spans files).
// Built once by the reader on one thread, then only read.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/frontend/FrontEnd.h"
#include "scanner/values/Flow.h"

namespace scanner::go {

using Id = std::uint32_t;
constexpr Id kNone = UINT32_MAX;
// A local's value where the reader could not follow an assignment to it
// (x -= y, a, b = f()): not a known text.
constexpr Id kUnknownValue = UINT32_MAX - 1;

// A piece of GoUnit::pool.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool empty() const { return size == 0; }
};

// A type as written, pointers dropped: `*sql.DB` is {sql, DB}; `Store` is {"", Store}.
// An empty name is a type the front end does not follow (slices, maps, funcs).
struct TypeRef {
    Span qualifier;  // the import name as written in the file
    Span name;
    std::uint8_t elements = 0;  // slices, arrays, maps (their values) and channels around it: []*sql.DB is 1
};

struct Position {
    std::int32_t line = 0;    // 1-based
    std::int32_t column = 0;  // 1-based, in characters
};

// A Position in the six bytes that an expression has room for beside its
// kind: three for the line, three for the column. The scan reads no file
// above 10 MiB, so neither passes kMaxPackedPosition; a larger one would
// read as it.
class PackedPosition {
public:
    static constexpr std::int32_t kMaxPackedPosition = (1 << 24) - 1;

    PackedPosition() = default;
    PackedPosition(Position p) {
        put(0, p.line);
        put(kFieldBytes, p.column);
    }
    operator Position() const { return {line(), get(kFieldBytes)}; }
    std::int32_t line() const { return get(0); }

private:
    static constexpr std::size_t kFieldBytes = 3;
    static constexpr unsigned kByteBits = 8;
    void put(std::size_t at, std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(std::clamp(v, 0, kMaxPackedPosition));
        for (std::size_t i = 0; i < kFieldBytes; ++i) bytes_[at + i] = static_cast<std::uint8_t>(u >> (kByteBits * i));
    }
    std::int32_t get(std::size_t at) const {
        std::uint32_t u = 0;
        for (std::size_t i = 0; i < kFieldBytes; ++i) u |= static_cast<std::uint32_t>(bytes_[at + i]) << (kByteBits * i);
        return static_cast<std::int32_t>(u);
    }
    std::array<std::uint8_t, 2 * kFieldBytes> bytes_{};
};

enum class ExprKind : std::uint8_t {
    Name,       // name; local(); right: the local's value that reaches this use
                // (kNone: its declaration's)
    Selector,   // operand.name; GoUnit::namePos is the field's position
    Call,       // callee(list...)
    String,     // a string literal; name is its value
    Literal,    // any other literal; text is its source
    Concat,     // operand + right
    Sum,        // "a" + "b" + ...: string literals alone, summed from the left, as
                // one; see GoUnit::sumPart
    Indirect,   // &operand, *operand
    Composite,  // type{list...}, new(type)
    Index,      // operand[list...]
    Assert,     // operand.(type)
    Convert,    // T(operand) where T is no name: []byte(s)
    FuncLit,    // func(...) {...}: its statements follow the enclosing statement
    Merge,      // where control flow joins: list holds a local's values from each path
    Hole,       // a run of text known only at run time (a loop's further rounds)
    Other,      // anything else; list holds the sub-expressions that may hold calls
};

struct Expr {
    ExprKind kind = ExprKind::Other;
    bool variadic = false;  // an argument written `xs...`
    PackedPosition pos;
    Span text;  // source text, kept for arguments and receivers only
    Span name;
    // The kinds that follow one expression; and what few others have, in
    // this field that they do not use, as every expression would pay for the
    // room of one more: a Name's local, as local() gives it; a Composite's
    // type written, into GoUnit::exprTypes; a Sum's number of parts, as
    // sumSize() gives it.
    Id operand = kNone;
    // No kind has both: a Name's or a Concat's right, the list of the others
    // (a Sum's runs in GoUnit::sumParts); a Selector's name's position, into
    // GoUnit::namePositions, and an Assert's type written, as they have
    // neither.
    union {
        Id right = kNone;
        Id first;  // into GoUnit::lists, with count
    };
    std::uint32_t count = 0;

    // Name: the local it is bound to; -1 a package-level name, and for the others.
    std::int32_t local() const { return kind == ExprKind::Name ? static_cast<std::int32_t>(operand) : -1; }
    void setLocal(std::int32_t l) { operand = static_cast<Id>(l); }
    // Sum: the number of its parts written; 0 for the others.
    std::uint32_t sumSize() const { return kind == ExprKind::Sum ? operand : 0; }
};
// Every expression of the program waits for link at once: its size is most
// of the front end's memory.
static_assert(sizeof(Expr) == 36, "an expression grew");

// A variable or constant, local or package-level.
struct Value {
    Span name;
    TypeRef type;            // when written
    Id init = kNone;         // the expression it is declared with
    std::uint8_t result = 0; // which of init's results (a, b := f())
    bool single = false;     // declared with an expression of its own, so its value folds
    bool element = false;    // a range variable: an element of init
    bool constant = false;
    bool reassigned = false;  // locals only; package-level ones are joined at link
    bool embedded = false;        // //go:embed: a file's text that the scan does not read
    std::int16_t parameter = -1;  // a declared function's parameter: its 0-based index
};
// Each local and package-level value waits for link: no padding.
static_assert(sizeof(Value) == 40, "a value grew");

struct Field {
    Span name;  // for an embedded field, its type's name
    TypeRef type;
    bool embedded = false;
};

// A function, a method, or a method of a declared interface.
struct Function {
    Span receiver;  // the receiver's type name; empty for a function
    Span name;
    std::vector<TypeRef> results;
    std::vector<TypeRef> parameters;  // the receiver left out
    std::vector<Id> returns;          // each return statement's first result
    bool inInterface = false;  // a method of a declared interface
};

// `target = value` where target is a field (x.f) or a package-level name,
// also a field set by a composite literal (T{f: value}): what slots are given.
struct Assignment {
    Id target = kNone;      // a Selector or a Name; for a composite literal, the Composite
    Id value = kNone;
    Span field;             // a composite literal's field name; empty otherwise
    std::int32_t function = -1;  // into GoUnit::functions; -1 at package level
    bool append = false;    // target += value
};

struct TypeDecl {
    Span name;
    TypeRef aliasOf;  // `type A = B`: followed; empty otherwise
    std::vector<Field> fields;
    bool isInterface = false;
    std::vector<Span> methods;  // an interface's own methods
};

struct Statement {
    std::int16_t type = 0;  // the model's statement type, all below 2^15
    PackedPosition pos;
    Id first = 0;  // into GoUnit::lists: the expressions whose calls are the statement's nodes
    std::uint32_t count = 0;
    std::int32_t function = -1;  // the declared function it stands in (into GoUnit::functions)
};
// A program's statements all wait for link, as its expressions do.
static_assert(sizeof(Statement) == 20, "a statement grew");

struct Import {
    Span alias;  // the name the file uses: as written, or the path's last element
    Span path;
};

class GoUnit : public frontend::Unit {
public:
    std::string path;
    std::string dir;  // the file's folder: with the package name, the package's key
    std::string pool;
    Span packageName;
    std::vector<Import> imports;
    std::vector<Expr> exprs;
    std::vector<TypeRef> exprTypes;
    std::vector<PackedPosition> namePositions;
    std::vector<Id> lists;
    std::vector<Span> sumParts;  // the Sums' parts kept, each Sum's a run of `count` from `first`
    std::vector<Value> locals;
    std::vector<Value> globals;  // package-level constants and variables
    std::vector<TypeDecl> types;
    std::vector<Function> functions;
    std::vector<Span> assignedGlobals;  // package-level names assigned in a function body
    std::vector<Assignment> assignments;
    std::vector<Statement> statements;
    std::vector<frontend::Warning> warnings;
    bool syntaxErrors = false;
    std::int32_t firstErrorLine = 0;  // with syntaxErrors
    bool outOfTime = false;  // the parse ran past its budget: nothing was read
    // Set by link: the package of this file, and for each import the scanned
    // package it names, or null.
    const struct Package* package = nullptr;
    std::vector<const struct Package*> importPackages;
    // Set by link: the program-wide graph's expression of each argument of a
    // configured SQL call and of each call of a scanned function.
    // Both sorted by Id: a hash map's node and bucket for each cost six times
    // the pair, for every unit until the scan's end.
    std::vector<std::pair<Id, values::ExprId>> flowIds;
    std::vector<Id> sqlArguments;  // the arguments of configured SQL calls

    values::ExprId flowId(Id e) const {
        auto it = std::lower_bound(flowIds.begin(), flowIds.end(), e,
                                   [](const std::pair<Id, values::ExprId>& p, Id id) { return p.first < id; });
        return it == flowIds.end() || it->first != e ? values::kNoExpr : it->second;
    }
    bool isSqlArgument(Id e) const { return std::binary_search(sqlArguments.begin(), sqlArguments.end(), e); }

    std::string_view text(Span s) const { return std::string_view(pool).substr(s.offset, s.size); }
    // The type written in an expression; empty when it has none.
    const TypeRef& typeOf(const Expr& e) const {
        static const TypeRef kNoType;
        const Id t = typeIndex(e);
        return t != kNone ? exprTypes[t] : kNoType;
    }
    // Into exprTypes: a Composite's or an Assert's type; kNone for none.
    static Id typeIndex(const Expr& e) {
        return e.kind == ExprKind::Composite ? e.operand : e.kind == ExprKind::Assert ? e.first : kNone;
    }
    // Part `part` (0-based, from the left) of the sumSize() parts of Sum `e`.
    // A Sum keeps its last `count` parts: all of them in a file's own unit,
    // and in its declarations (Declarations.h) those that a resolution can
    // reach, as each part stands one deeper than the next. Null for one not kept.
    const Span* sumPart(const Expr& e, std::uint32_t part) const {
        const std::uint32_t skipped = e.sumSize() - e.count;
        return part < skipped || part >= e.sumSize() ? nullptr : &sumParts[e.first + part - skipped];
    }
    // A Selector's name's position; none for the others.
    Position namePos(const Expr& e) const {
        return e.kind == ExprKind::Selector && e.first < namePositions.size() ? Position(namePositions[e.first]) : Position{};
    }
    // Gives Composite or Assert `e` type `t`.
    void keepType(Expr& e, const TypeRef& t) {
        (e.kind == ExprKind::Composite ? e.operand : e.first) = static_cast<Id>(exprTypes.size());
        exprTypes.push_back(t);
    }
    // Gives Selector `e` its name's position.
    void keepNamePos(Expr& e, Position p) {
        e.first = static_cast<Id>(namePositions.size());
        namePositions.push_back(p);
    }
    Span keep(std::string_view s) {
        Span span{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(s.size())};
        pool.append(s);
        return span;
    }
};

}  // namespace scanner::go
