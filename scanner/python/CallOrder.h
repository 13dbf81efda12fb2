// The calls of an expression in Python's order of evaluation, inner ones
// first: a call's receiver, its arguments, then the call itself. Translate
// emits its call nodes in this order and link answers translate's questions
// in it (Resolved.h), so both walk here.
#pragma once
#include "scanner/python/Unit.h"

namespace scanner::python {

// Calls visit.call(i) for each call of expression `i`, and
// visit.body(i, inside) for a lambda or comprehension, where inside()
// walks what it holds.
template <class Visit>
void walkCalls(const PythonUnit& u, Index i, Visit& visit) {
    if (i == kNone) return;
    const Expr& e = u.exprs[i];
    auto walk = [&](Index x) { walkCalls(u, x, visit); };
    switch (e.kind) {
        case ExprKind::Call:
            if (e.a != kNone) {
                const Expr& fn = u.exprs[e.a];
                walk(fn.kind == ExprKind::Attribute ? fn.a : e.a);
            }
            for (const Argument& a : u.args(e)) walk(a.value);
            visit.call(i);
            return;
        case ExprKind::Lambda: case ExprKind::Comprehension:
            visit.body(i, [&] {
                if (e.kind == ExprKind::Lambda) walk(e.a);
                for (Index x : u.list(e)) walk(x);
            });
            return;
        case ExprKind::Attribute: case ExprKind::Await:
            walk(e.a);
            return;
        case ExprKind::Subscript:
            walk(e.a);
            for (Index x : u.list(e)) walk(x);
            return;
        case ExprKind::Concat: case ExprKind::Percent:
            walk(e.a);
            walk(e.b);
            return;
        case ExprKind::FString: case ExprKind::Tuple: case ExprKind::List: case ExprKind::Dict:
        case ExprKind::Conditional: case ExprKind::Other:
            for (Index x : u.list(e)) walk(x);
            return;
        default:
            return;
    }
}

}  // namespace scanner::python
