// What a careful reader of Go knows without running it, asked of a linked
// unit's expressions: the static type of a receiver, a call's owner, and the
// value of a string known at compile time. Types come from declarations
// (variables, parameters, receivers, struct fields, also embedded ones,
// function and method results, in any file of the package), from composite
// literals, new(T) and type assertions, and from the library return-type
// table for the calls whose source is not scanned. Only reads the units and
// packages, so any number of threads may resolve at once.
#pragma once
#include <optional>
#include <string_view>

#include "scanner/frontend/StringFold.h"
#include "scanner/go/Packages.h"

namespace scanner::go {

// Chains of names through declarations stop here: deep enough for real code,
// and a cycle (const a = b; const b = a) ends.
constexpr int kMaxChain = 32;

struct ResolvedType {
    const Package* scanned = nullptr;  // the scanned package that declares it; null for a library type
    std::string_view package;          // import path, or the scanned package's key
    std::string_view name;
    std::uint8_t elements = 0;  // []*sql.DB: 1, and an index or a range value of it is a *sql.DB
};

// The type (or package) on which a method or function is found.
struct Owner {
    std::string_view package;
    std::string_view className;  // "" for a package-level function
};

enum class CallShape {
    Call,        // a call of a function, method or function value
    Conversion,  // T(x), string(x): no call
    Builtin,     // len, append, make...: no library's function, so no call in the model
};

struct ResolvedCall {
    CallShape shape = CallShape::Call;
    Owner owner;           // empty when unresolved
    bool qualified = false; // pkg.F(...): the receiver is an import name
};

class Resolver {
public:
    explicit Resolver(const GoUnit& unit) : unit_(unit) {}

    // The type of expression `e`'s result number `result` (a, b := f()).
    std::optional<ResolvedType> typeOf(Id e, std::uint8_t result = 0) const { return typeOf(unit_, e, result, 0); }
    // What call expression `call` calls.
    ResolvedCall resolveCall(Id call) const;
    // `e` as a string known at compile time.
    frontend::FoldedString fold(Id e) const { return fold(unit_, e, 0); }
    // The scanned function or method that call expression `call` calls, or
    // an empty Declared (a library's, a function value, a conversion).
    Declared<Function> calledFunction(Id call) const;
    // The import that `e` names when it is a package name, or -1.
    int importOf(const GoUnit& u, const Expr& e) const;

private:
    std::optional<ResolvedType> typeOf(const GoUnit& u, Id e, std::uint8_t result, int depth) const;
    std::optional<ResolvedType> valueType(const GoUnit& u, const Value& v, int depth) const;
    std::optional<ResolvedType> resolveType(const GoUnit& u, const TypeRef& t, int depth) const;
    std::optional<ResolvedType> fieldType(const ResolvedType& t, std::string_view field, int depth) const;
    std::optional<ResolvedType> callResult(const GoUnit& u, Id call, std::uint8_t result, int depth) const;
    std::optional<ResolvedType> declaredResult(const Declared<Function>& f, std::uint8_t result, int depth) const;
    frontend::FoldedString fold(const GoUnit& u, Id e, int depth) const;
    frontend::FoldedString foldSum(const GoUnit& u, const Expr& sum, int depth) const;
    frontend::FoldedString foldValue(const GoUnit& u, const Value& v, bool stable, int depth) const;

    const GoUnit& unit_;
};

}  // namespace scanner::go
