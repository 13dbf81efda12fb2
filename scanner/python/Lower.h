// The Python program's texts in the shared value graph (values::Flow), built
// in link over every unit. Lowered are the arguments that translate shows
// as text (literals, names, attributes, +, %, .format, f-strings, join,
// split, conditional expressions, subscripts, calls), the calls of scanned
// functions with their arguments mapped onto the callee's parameters
// (self from the receiver, *args taking the first extra positional one),
// and the SQL argument of each configured call as a sink. A name is the
// binding that reaches it (the reader's Merge bindings make that the
// branches' merge); a class attribute is one slot per attribute name per
// class hierarchy, given every assignment in it (class level or to self);
// a list built by append and extend is one ordered list per path.
// Everything is lowered once (memoised by expression and by binding), so a
// binding used a thousand times costs one lowering.
#pragma once
#include "scanner/frontend/FrontEnd.h"
#include "scanner/python/BindingMemo.h"
#include "scanner/python/Resolve.h"
#include "scanner/python/Unit.h"
#include "scanner/values/Flow.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scanner::python {

// A function scope of a scanned unit.
struct FunctionRef {
    const PythonUnit* unit = nullptr;
    Index scope = kNone;
};

class Lowering {
public:
    Lowering(values::Flow& flow, const ModuleIndex& modules, const frontend::SqlCalls* sqlCalls);

    // Joins the classes of all units into hierarchies; call once, first.
    void classes(const std::vector<PythonUnit*>& units);
    // Lowers the unit's statements; u.flow gets the expressions of its calls and arguments.
    void lower(PythonUnit& u);
    // After every unit: a method call whose receiver is not known (or whose
    // body a decorator replaces) is taken for the wrapper method of its
    // name when exactly one method of that name passes a parameter of its
    // own to a configured call's SQL (or all that do take it at one place):
    // its unit's guesses.
    void finish();

    // For each function the flow knows, by its number: where it stands.
    // Taken once, after finish, so that the lowering and its memos may go
    // before the flow's solve.
    std::vector<FunctionRef> takeFunctions() { return std::move(functions_); }

    // How a function is named in the report: module, classes and name, dotted.
    static std::string qualifiedName(const PythonUnit& u, Index scope);

private:
    using ExprId = values::ExprId;

    values::Flow& flow_;
    Resolver resolver_;
    const frontend::SqlCalls* sqlCalls_;
    ExprId unknown_;
    struct Pending {
        PythonUnit* unit;
        Index scope;
        std::int32_t order;
        Index call;
    };
    std::vector<Pending> pending_;
    // Methods whose parameter reaches a sink, by name: where (1-based) their callers pass the SQL.
    std::map<std::string, std::map<std::pair<const PythonUnit*, Index>, std::int32_t>> candidates_;
    std::set<PythonUnit*> touched_;
    PythonUnit* current_ = nullptr;
    std::vector<FunctionRef> functions_;  // by FunctionId
    // Each touched unit's scopes by index: the flow's function, or kNoFunction.
    std::unordered_map<const PythonUnit*, std::vector<values::FunctionId>> functionIds_;

    // Each unit's expressions by index, once the unit is touched: what each
    // was lowered to, kBusy while that is under way. A hash map's entry
    // takes about eight times a slot's room, and a quarter or more of a
    // unit's expressions are asked for.
    std::unordered_map<const PythonUnit*, std::vector<ExprId>> exprs_;
    BindingMemo<ExprId> bindings_{Asked::Most};
    // The element lists that an expression may hold, for append and join.
    std::unordered_map<ExprId, std::vector<std::vector<ExprId>>> lists_;
    // Class hierarchies: a class by (unit, scope), its root, and each root's classes.
    std::map<std::pair<const PythonUnit*, Index>, std::pair<const PythonUnit*, Index>> parent_;
    std::map<std::pair<const PythonUnit*, Index>, std::vector<std::pair<const PythonUnit*, Index>>> members_;
    std::set<std::string> filledSlots_;
    std::vector<std::uint32_t> sizes_;  // by ExprId: the nodes it stands for
    std::vector<std::pair<Index, std::int32_t>>* record_ = nullptr;
    int depth_ = 0;

    values::FunctionId functionId(const PythonUnit& u, Index scope);
    values::FunctionId callerOf(const PythonUnit& u, Index scope);
    void visit(const PythonUnit& u, Index scope, std::int32_t order, Index e);
    void call(const PythonUnit& u, Index scope, std::int32_t order, Index e);
    ExprId& exprMemo(const PythonUnit& u, Index e);
    ExprId expr(const PythonUnit& u, Index scope, std::int32_t order, Index e);
    ExprId exprUncached(const PythonUnit& u, Index scope, std::int32_t order, Index e);
    ExprId callValue(const PythonUnit& u, Index scope, std::int32_t order, Index e, const Callee* known);
    ExprId runs(const PythonUnit& u, Index scope, std::int32_t order, const Expr& call, FunctionRef fn, bool bound);
    ExprId binding(const Resolver::Found& f);
    ExprId bindingUncached(const Resolver::Found& f);
    ExprId previous(const Resolver::Found& f);
    ExprId slot(const PythonUnit& u, Index cls, const std::string& name);
    ExprId list(std::vector<std::vector<ExprId>> alternatives);
    ExprId collection(ExprId c);
    std::int32_t readsParameter(const PythonUnit& u, Index scope, std::int32_t order, Index e, int depth);
    static void sortFlow(PythonUnit& u);
    ExprId sized(ExprId id, const std::vector<ExprId>& kids, bool share = true);
    std::vector<std::vector<ExprId>> elementsOf(ExprId collection);
    std::pair<const PythonUnit*, Index> root(std::pair<const PythonUnit*, Index> cls);
};

}  // namespace scanner::python
