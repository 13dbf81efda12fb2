// Which of a file's expressions link and translate can read, and the unit
// cut down to them. A value is read whole: what a binding, a return, a base,
// an annotation or a call's callee or argument holds may become a text, a
// type or a parameter that a sink reads. What else a statement holds is
// read only for the calls inside it (an if's condition, an expression
// statement, a docstring, an assignment's target, a default or decorator
// with a call), so there the parts that hold no call go, and a part that
// holds one keeps only its way down to it. Nothing refers to a gone
// expression: its place in a kept one's list or operand reads kNone, which
// the walks of calls pass over. The pool then keeps only the texts that
// something kept names (a docstring's goes with it).
#include "scanner/python/FileReader.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace scanner::python {
namespace {

enum Reach : std::uint8_t { kUnread, kForCalls, kWhole };

// A node of the statement itself: walkCalls stops at each.
bool isCallNode(ExprKind k) { return k == ExprKind::Call || k == ExprKind::Lambda || k == ExprKind::Comprehension; }

// The operands of `e` that are expressions (a Dict's `a` is a count).
template <typename Each>
void eachOperand(const PythonUnit& u, const Expr& e, Each each) {
    if (e.kind != ExprKind::Dict && e.a != kNone) each(e.a);
    if ((e.kind == ExprKind::Concat || e.kind == ExprKind::Percent) && e.b != kNone) each(e.b);
    for (Index i : u.list(e))
        if (i != kNone) each(i);
    for (const Argument& a : u.args(e))
        if (a.value != kNone) each(a.value);
}

class Reacher {
public:
    explicit Reacher(PythonUnit& u) : u_(u), reach_(u.exprs.size(), kUnread), calls_(u.exprs.size(), -1) {}

    void whole(Index root) {
        if (root == kNone || reach_[root] == kWhole) return;
        stack_.push_back(root);
        while (!stack_.empty()) {
            const Index e = stack_.back();
            stack_.pop_back();
            if (reach_[e] == kWhole) continue;
            reach_[e] = kWhole;
            eachOperand(u_, u_.exprs[e], [&](Index i) {
                if (reach_[i] != kWhole) stack_.push_back(i);
            });
        }
    }

    // A root read for its calls: whether anything of it is kept.
    bool forCalls(Index root) {
        if (root == kNone) return false;
        if (!holdsCalls(root)) return false;
        keepWayToCalls(root);
        return true;
    }

    // Drops what nothing reads and renumbers what refers to the rest.
    void compact(std::vector<std::vector<Index>>& roots);

private:
    // Post-order, so that a deep expression costs no deep recursion: an
    // expression's operands are always made before it (read's order).
    bool holdsCalls(Index root) {
        if (calls_[root] >= 0) return calls_[root] != 0;
        stack_.push_back(root);
        while (!stack_.empty()) {
            const Index e = stack_.back();
            if (calls_[e] >= 0) {
                stack_.pop_back();
                continue;
            }
            bool ready = true;
            eachOperand(u_, u_.exprs[e], [&](Index i) {
                if (calls_[i] < 0) {
                    stack_.push_back(i);
                    ready = false;
                }
            });
            if (!ready) continue;
            bool any = isCallNode(u_.exprs[e].kind);
            eachOperand(u_, u_.exprs[e], [&](Index i) { any = any || calls_[i] != 0; });
            calls_[e] = any ? 1 : 0;
            stack_.pop_back();
        }
        return calls_[root] != 0;
    }

    void keepWayToCalls(Index root) {
        stack_.push_back(root);
        while (!stack_.empty()) {
            const Index e = stack_.back();
            stack_.pop_back();
            if (reach_[e] != kUnread) continue;
            Expr& x = u_.exprs[e];
            if (x.kind == ExprKind::Call) {
                // A call's callee and arguments are what link resolves and
                // translate shows.
                reach_[e] = kForCalls;
                whole(x.a);
                for (const Argument& a : u_.args(x)) whole(a.value);
                continue;
            }
            reach_[e] = kForCalls;
            cut_.push_back(e);
            eachOperand(u_, x, [&](Index i) {
                if (calls_[i] != 0) stack_.push_back(i);
            });
        }
    }

    Index renumbered(Index e) const { return e == kNone ? kNone : to_[e]; }

    PythonUnit& u_;
    std::vector<Reach> reach_;
    std::vector<std::int8_t> calls_;  // -1: not yet known; else whether the expression holds a call node
    std::vector<Index> cut_;          // read for its calls: operands that hold none go
    std::vector<Index> stack_;
    std::vector<Index> to_;
};

void Reacher::compact(std::vector<std::vector<Index>>& roots) {
    const std::size_t n = u_.exprs.size();
    // An operand that holds no call goes from what is read for its calls,
    // unless it is read whole from elsewhere.
    auto gone = [&](Index i) { return i != kNone && reach_[i] == kUnread; };
    for (Index e : cut_) {
        if (reach_[e] == kWhole) continue;
        Expr& x = u_.exprs[e];
        if (x.kind != ExprKind::Dict && gone(x.a)) x.a = kNone;
        if ((x.kind == ExprKind::Concat || x.kind == ExprKind::Percent) && gone(x.b)) x.b = kNone;
        if (hasList(x.kind))
            for (std::uint32_t k = 0; k < x.list.count; ++k)
                if (gone(u_.lists[x.list.first + k])) u_.lists[x.list.first + k] = kNone;
    }
    // In place: read made each expression's lists and arguments in the
    // order of the expressions, so every kept one moves down, never up.
    to_.assign(n, kNone);
    std::size_t kept = 0, lists = 0, arguments = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (reach_[i] == kUnread) continue;
        to_[i] = static_cast<Index>(kept);
        Expr x = u_.exprs[i];
        if (x.kind != ExprKind::Dict) x.a = renumbered(x.a);
        if (x.kind == ExprKind::Concat || x.kind == ExprKind::Percent) {
            x.b = renumbered(x.b);
        } else if (x.kind == ExprKind::Call) {
            const Run from = x.arguments;
            x.arguments.first = static_cast<std::uint32_t>(arguments);
            for (std::uint32_t k = 0; k < from.count; ++k) {
                Argument a = u_.arguments[from.first + k];
                a.value = renumbered(a.value);
                u_.arguments[arguments++] = a;
            }
        } else if (hasList(x.kind)) {
            const Run from = x.list;
            x.list.first = static_cast<std::uint32_t>(lists);
            for (std::uint32_t k = 0; k < from.count; ++k) u_.lists[lists++] = renumbered(u_.lists[from.first + k]);
        }
        u_.exprs[kept++] = x;
    }
    u_.exprs.resize(kept);
    u_.lists.resize(lists);
    u_.arguments.resize(arguments);
    for (std::vector<Binding>* v : {&u_.bindings, &u_.selfAttributes})
        for (Binding& b : *v) {
            b.expr = renumbered(b.expr);
            b.annotation = renumbered(b.annotation);
        }
    for (Index& e : u_.bases) e = renumbered(e);
    for (Index& e : u_.returns) e = renumbered(e);
    for (Scope& s : u_.scopes) s.returnAnnotation = renumbered(s.returnAnnotation);
    for (std::vector<Index>& r : roots) {
        std::size_t w = 0;
        for (Index e : r)
            if (to_[e] != kNone) r[w++] = to_[e];
        r.resize(w);
    }
}

// The pool's bytes that a kept text covers, the rest dropped: a text's
// bytes stay together, so each text moves by the dropped bytes before it.
void keepNamedText(PythonUnit& u) {
    std::vector<std::uint8_t> named(u.pool.size(), 0);
    auto mark = [&](Text t) { std::fill_n(named.begin() + t.offset, t.size, std::uint8_t{1}); };
    auto eachText = [&](auto each) {
        for (Expr& e : u.exprs) each(e.text);
        for (Argument& a : u.arguments) each(a.keyword);
        for (Text& t : u.parameters) each(t);
        for (std::vector<Binding>* v : {&u.bindings, &u.selfAttributes})
            for (Binding& b : *v) {
                each(b.name);
                if (b.kind == BindingKind::Import) each(b.path);
            }
    };
    eachText(mark);
    std::vector<std::uint32_t> to(u.pool.size() + 1, 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < u.pool.size(); ++i) {
        to[i] = static_cast<std::uint32_t>(kept);
        if (named[i]) u.pool[kept++] = u.pool[i];
    }
    to[u.pool.size()] = static_cast<std::uint32_t>(kept);
    eachText([&](Text& t) { t.offset = to[t.offset]; });
    u.pool.resize(kept);
}

}  // namespace

void PythonFileReader::keepReached() {
    Reacher reacher(unit_);
    for (const std::vector<Binding>* v : {&unit_.bindings, &unit_.selfAttributes})
        for (const Binding& b : *v) {
            reacher.whole(b.expr);
            reacher.whole(b.annotation);
        }
    for (Index e : unit_.bases) reacher.whole(e);
    for (Index e : unit_.returns) reacher.whole(e);
    for (const Scope& s : unit_.scopes) reacher.whole(s.returnAnnotation);
    for (const std::vector<Index>& r : roots_)
        for (Index e : r) reacher.forCalls(e);
    reacher.compact(roots_);
    // The shared texts' index names places that move.
    texts_.clear();
    keepNamedText(unit_);
}

}  // namespace scanner::python
