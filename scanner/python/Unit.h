// What the Python front end keeps of one file between read and translate: the
// file's expressions, scopes, bindings and statements, with names still
// unresolved (a name may come from another file, which link joins). No syntax
// tree survives read. Everything refers to everything else by index into the
// unit's vectors, so that a deeply nested expression is never a deeply nested
// C++ object (whose destructor would recurse). Written by read; link reads
// every unit and adds its answers to each (Resolved.h), then drops what only
// link needed, so that translate reads this unit alone.
#pragma once
#include "scanner/frontend/FrontEnd.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scanner::python {

using Index = std::int32_t;
constexpr Index kNone = -1;

enum class ExprKind : std::uint8_t {
    Name,           // text: the identifier
    Attribute,      // object.text; object in `a`
    Call,           // a(args)
    Subscript,      // a[list...]
    Await,          // await a; the type of a
    String,         // text: the decoded value of a literal (or of adjacent literals)
    FString,        // list: String parts and interpolated expressions, in order
    Concat,         // a + b
    Percent,        // a % b
    Tuple,          // list: the elements
    List,           // [a, b] and {a, b}; list: the elements
    Dict,           // {k: v}; list: keys and values in turn (the first `a` of it: a count), then **splats
    Conditional,    // a if c else b: a, and list: c, a, b in evaluation order
    Literal,        // a number, True, False, None: its source is its text
    Lambda,         // a: the body; a container of its own calls
    Comprehension,  // list: iterables, conditions and elements in evaluation order; a container
    Other,          // anything else; list: the sub-expressions in evaluation order
};

// A piece of PythonUnit::pool. Like Run, no defaults of its own (it shares
// a place in Binding); every member of this type says `= {}`.
struct Text {
    std::uint32_t offset;
    std::uint32_t size;
};

// A run of one of PythonUnit's vectors. No defaults of its own, so that it
// may share a place with another (Expr); every member of this type says `= {}`.
struct Run {
    std::uint32_t first;
    std::uint32_t count;
};

// A read-only run of a unit's vector, as a container.
template <typename Item>
class View {
public:
    View(const Item* begin, std::size_t size) : begin_(begin), size_(size) {}
    const Item* begin() const { return begin_; }
    const Item* end() const { return begin_ + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Item& operator[](std::size_t i) const { return begin_[i]; }
    const Item& front() const { return begin_[0]; }
    const Item& back() const { return begin_[size_ - 1]; }

private:
    const Item* begin_;
    std::size_t size_;
};

struct Argument {
    Index value = kNone;
    Text keyword = {};      // empty for a positional argument, "**" for **kwargs
    bool unpacked = false;  // *args or **kwargs
};

// Whether Expr::list is a run of PythonUnit::lists for this kind.
constexpr bool hasList(ExprKind k) {
    return k != ExprKind::Call && k != ExprKind::Attribute && k != ExprKind::Concat && k != ExprKind::Percent;
}

struct Position {
    std::int32_t line;
    std::int32_t column;
};

// Expr::column keeps no more: the scan reads no file over 10 MiB, so only a
// text handed to the front end directly could have a longer line, whose
// further columns read as this one.
constexpr std::int32_t kMaxExprColumn = (1 << 24) - 1;

// Thirty-six bytes: a file has an expression for every twelve to twenty-two
// bytes of source, and every file's expressions wait for link at once. No
// kind has more than one of a list, arguments, a member name's position and
// a right operand, so they share their place; PythonUnit's list and args give
// each kind its own. The kind shares its word with the column.
struct Expr {
    Expr() : kind(ExprKind::Other), column(0) {}
    ExprKind kind : 8;
    std::int32_t column : 24;
    std::int32_t line = 0;
    std::uint32_t begin = 0;    // byte range in the file's text
    std::uint32_t end = 0;
    Text text = {};
    Index a = kNone;
    union {
        Run list = {};      // any kind but Call, Attribute, Concat and Percent
        Run arguments;      // Call
        Position name;      // Attribute: where the member name stands (0, 0 when it has none)
        Index b;            // Concat, Percent: the right operand
    };
};
static_assert(sizeof(Expr) == 36, "an expression's fields are packed");

enum class BindingKind : std::uint8_t {
    Assign,     // name = expr (also with an annotation, and `for`/`except` targets with no expr)
    AugAdd,     // name += expr: the binding before it, then expr
    Import,     // path: the dotted name the import binds
    Self,       // a method's first parameter: an instance of the enclosing class
    Value,      // with ... as name, and parameters: the type of expr and of the annotation
    Def,        // scope: the function
    Class,      // scope: the class
    Append,     // name.append(expr): the binding before it, then expr as one more element
    Extend,     // name.extend(expr): the binding before it, then the elements of expr
    ForEach,    // for name in expr: an element of expr
    Merge,      // where branches join (or a branch starts again from before): one of `members`
};

// Thirty-six bytes, its texts in the unit's pool and its members in the
// unit's vector: every file's bindings wait for link at once. Only an Import
// has a path, a Merge members and a Value a parameter, so they share a place.
struct Binding {
    Text name = {};
    BindingKind kind = BindingKind::Assign;
    // Merge: the last of `members` was built by a loop's appends, which may
    // go on for more rounds.
    bool loopHole = false;
    Index expr = kNone;
    Index annotation = kNone;
    Index scope = kNone;   // Def, Class: the defined scope; Self: the class; else where expr is evaluated
    std::int32_t order = 0;  // the statement that makes it, in source order
    union {
        std::int32_t parameter = -1;  // Value: the function's parameter it is, 0-based; -1: none
        Text path;                    // Import: the dotted name
        // Merge: the bindings of the same scope that reach here (kNone: none
        // in this scope), a run of PythonUnit::members.
        Run members;
    };
};
static_assert(sizeof(Binding) == 36, "a binding's fields are packed");

enum class ScopeKind : std::uint8_t { Module, Class, Function };

// A scope's lists are runs of the unit's vectors of the same names (returns
// and returnOrders alike), through PythonUnit's views: a vector of each in
// each of a file's many scopes took four times a scope's own room.
struct Scope {
    ScopeKind kind = ScopeKind::Module;
    // Function: whether its first parameter is self (or cls); whether a
    // decorator replaces a body that does nothing, so that the body says nothing.
    bool selfParameter = false;
    bool opaque = false;
    std::string name;
    Index parent = kNone;
    Index returnAnnotation = kNone;  // Function
    Run bindings = {};        // in source order
    Run names = {};           // its names, each with its bindings: a run of PythonUnit::names
    Run bases = {};           // Class
    Run selfAttributes = {};  // Class: the attributes that its methods assign to self
    Run returns = {};         // Function: its returned expressions, and in returnOrders the statement of each
    // Function: its parameters in order ("*name" and "**name" for the
    // catch-alls), texts of the unit's pool.
    Run parameters = {};
};

// Twenty-four bytes: every file's statements wait for link at once. The
// model's statement type is a small number, and shares its word with the
// column (which keeps no more than an expression's, kMaxExprColumn).
struct Stmt {
    Stmt() : type(0), column(0) {}
    std::int32_t type : 8;
    std::int32_t column : 24;
    std::int32_t line = 0;
    Index scope = 0;
    std::int32_t order = 0;
    Run roots = {};  // into PythonUnit::roots: expressions whose calls the statement makes, in evaluation order
};
static_assert(sizeof(Stmt) == 24, "a statement's fields are packed");

class PythonUnit : public frontend::Unit {
public:
    std::string path;
    std::string module;   // dotted module name from the path
    std::string package;  // the package that relative imports start from
    std::string text;     // the pieces of the file's text that translate shows (ShownSource.h)
    std::vector<Expr> exprs;
    std::string pool;                 // the texts of expressions and keywords
    std::vector<Index> lists;         // the runs of Expr::list
    std::vector<Argument> arguments;  // the runs of Expr::arguments
    std::vector<Index> roots;         // the runs of Stmt::roots
    std::vector<Index> members;       // the runs of Binding::members
    // Each scope's names in order of their texts, each with its bindings in
    // source order, a run of `named`: sixteen bytes a name, where a hash
    // map per scope took seventy (a name's node and its share of buckets).
    struct Name {
        Text name;
        Run bindings;
    };
    std::vector<Name> names;          // the runs of Scope::names
    std::vector<Index> named;         // the runs of Name::bindings
    std::vector<Scope> scopes;  // scopes[0] is the module
    // The runs of the scopes' lists, each scope's together.
    std::vector<Binding> bindings;
    std::vector<Binding> selfAttributes;
    std::vector<Index> bases;
    std::vector<Index> returns;
    std::vector<std::int32_t> returnOrders;
    std::vector<Text> parameters;
    std::vector<Stmt> statements;
    std::vector<frontend::Warning> warnings;
    bool syntaxErrors = false;
    std::int32_t firstErrorLine = 0;  // with syntaxErrors
    bool outOfTime = false;  // the parse ran past its budget: nothing was read
    // Set by link: the program-wide text graph's expression for each call and
    // argument that translate shows (see Lower.h), sorted by expression.
    std::vector<std::pair<Index, std::int32_t>> flow;
    // Set by link: method calls whose receiver is not known, taken for the
    // wrapper method of their name: the call, the flow's expression of the
    // argument that would be its SQL, and that wrapper's flow function.
    struct Guess {
        Index call;
        std::int32_t argument;
        std::int32_t function;
    };
    std::vector<Guess> guesses;  // sorted by call
    // Set by link (Resolved.h), in the order in which translate asks: each
    // call's callee in the front end's CalleeTable, and each folded
    // argument's text in `folded` (kNoFold: none).
    std::vector<std::uint32_t> callees;
    std::vector<Text> folds;
    std::string folded;

    std::string_view str(Text t) const { return std::string_view(pool).substr(t.offset, t.size); }
    // Empty for a Call, an Attribute, a Concat and a Percent.
    View<Index> list(const Expr& e) const {
        if (!hasList(e.kind)) return View<Index>(lists.data(), 0);
        return View<Index>(lists.data() + e.list.first, e.list.count);
    }
    // Empty for every kind but Call.
    // Concat's and Percent's right operand, a Conditional's else branch;
    // kNone for any other kind.
    Index right(const Expr& e) const {
        if (e.kind == ExprKind::Concat || e.kind == ExprKind::Percent) return e.b;
        if (e.kind == ExprKind::Conditional) return lists[e.list.first + 2];
        return kNone;
    }
    View<Argument> args(const Expr& e) const {
        if (e.kind != ExprKind::Call) return View<Argument>(arguments.data(), 0);
        return View<Argument>(arguments.data() + e.arguments.first, e.arguments.count);
    }
    View<Index> rootsOf(const Stmt& s) const { return View<Index>(roots.data() + s.roots.first, s.roots.count); }
    View<Index> membersOf(const Binding& b) const { return View<Index>(members.data() + b.members.first, b.members.count); }
    View<Binding> bindingsOf(const Scope& s) const { return View<Binding>(bindings.data() + s.bindings.first, s.bindings.count); }
    View<Binding> selfAttributesOf(const Scope& s) const {
        return View<Binding>(selfAttributes.data() + s.selfAttributes.first, s.selfAttributes.count);
    }
    View<Index> basesOf(const Scope& s) const { return View<Index>(bases.data() + s.bases.first, s.bases.count); }
    View<Index> returnsOf(const Scope& s) const { return View<Index>(returns.data() + s.returns.first, s.returns.count); }
    View<std::int32_t> returnOrdersOf(const Scope& s) const {
        return View<std::int32_t>(returnOrders.data() + s.returns.first, s.returns.count);
    }
    View<Text> parametersOf(const Scope& s) const { return View<Text>(parameters.data() + s.parameters.first, s.parameters.count); }
    // The bindings of `name` in `s`, indices into bindingsOf(s) in source
    // order; empty when it binds no such name.
    View<Index> bindingsNamed(const Scope& s, std::string_view name) const {
        const Name* begin = names.data() + s.names.first;
        const Name* end = begin + s.names.count;
        const Name* at = std::lower_bound(begin, end, name, [this](const Name& n, std::string_view t) { return str(n.name) < t; });
        if (at == end || str(at->name) != name) return View<Index>(named.data(), 0);
        return View<Index>(named.data() + at->bindings.first, at->bindings.count);
    }
};

}  // namespace scanner::python
