#include "scanner/go/Declarations.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "scanner/frontend/Parallel.h"
#include "scanner/go/Resolve.h"

namespace scanner::go {
namespace {

// A resolution goes one deeper for each step from an expression to one it
// holds, but for a call's callee, which it reads at the call's depth, and
// looks at most two steps ahead of where it stands (the type of a conversion
// (*pkg.T)(x)): with those steps costing 1 and a callee 0, nothing that costs
// more than this from an initialiser is ever read.
constexpr std::uint32_t kKeptCost = kMaxChain + 4;
constexpr std::uint32_t kUnreached = UINT32_MAX;

class Copier {
public:
    Copier(const GoUnit& from, GoUnit& to)
        : from_(from), to_(to), exprIds_(from.exprs.size(), kNone), cost_(from.exprs.size(), kUnreached) {}

    void copy() {
        to_.dir = from_.dir;
        to_.path = from_.path;
        to_.packageName = span(from_.packageName);
        to_.imports.reserve(from_.imports.size());
        for (const Import& i : from_.imports) to_.imports.push_back({span(i.alias), span(i.path)});
        to_.types.reserve(from_.types.size());
        for (const TypeDecl& t : from_.types) to_.types.push_back(type(t));
        to_.functions.reserve(from_.functions.size());
        for (const Function& f : from_.functions) {
            Function c;
            c.receiver = span(f.receiver);
            c.name = span(f.name);
            c.results.reserve(f.results.size());
            for (const TypeRef& r : f.results) c.results.push_back(typeRef(r));
            c.inInterface = f.inInterface;
            to_.functions.push_back(std::move(c));
        }
        to_.assignedGlobals.reserve(from_.assignedGlobals.size());
        for (Span s : from_.assignedGlobals) to_.assignedGlobals.push_back(span(s));
        // What each expression costs by its cheapest way from an
        // initialiser first, then numbered as met and copied in that order.
        costs();
        to_.globals.reserve(from_.globals.size());
        for (const Value& v : from_.globals) to_.globals.push_back(value(v));
        while (!order_.empty()) {
            const Id old = order_.front();
            order_.pop_front();
            to_.exprs.push_back(expr(from_.exprs[old], cost_[old]));
        }
        shrink();
    }

private:
    Span span(Span s) {
        if (s.empty()) return {};
        auto [it, added] = spans_.try_emplace(from_.text(s));
        if (added) it->second = to_.keep(it->first);
        return it->second;
    }
    TypeRef typeRef(const TypeRef& t) { return {span(t.qualifier), span(t.name), t.elements}; }
    TypeDecl type(const TypeDecl& t) {
        TypeDecl c;
        c.name = span(t.name);
        c.aliasOf = typeRef(t.aliasOf);
        c.fields.reserve(t.fields.size());
        for (const Field& f : t.fields) c.fields.push_back({span(f.name), typeRef(f.type), f.embedded});
        c.isInterface = t.isInterface;
        c.methods.reserve(t.methods.size());
        for (Span m : t.methods) c.methods.push_back(span(m));
        return c;
    }
    Value value(const Value& v) {
        Value c = v;
        c.name = span(v.name);
        c.type = typeRef(v.type);
        c.init = number(v.init);
        return c;
    }
    // Whether `e` is an expression that an operand, a right side or an
    // initialiser keeps: not of a kind whose type and fold are unknown there
    // (a number, a function literal), as the resolver finds no more in it
    // than in none.
    bool kept(Id e) const { return listedKept(e) && resolvable(from_.exprs[e].kind); }
    // The same for an element of a list, which is read whatever its kind.
    bool listedKept(Id e) const { return e != kNone && e < from_.exprs.size(); }
    // The cheapest cost of every expression that the copy keeps, breadth
    // first along the ways that expr() copies (a callee first, at no cost).
    void costs() {
        std::deque<Id> next;
        auto reach = [&](Id e, std::uint32_t cost, bool listed) {
            if (!(listed ? listedKept(e) : kept(e)) || cost > kKeptCost || cost >= cost_[e]) return;
            cost_[e] = cost;
            next.push_back(e);
        };
        for (const Value& v : from_.globals) reach(v.init, 0, false);
        while (!next.empty()) {
            const Id e = next.front();
            next.pop_front();
            const Expr& x = from_.exprs[e];
            const std::uint32_t c = cost_[e];
            if (followsOperand(x.kind)) reach(x.operand, x.kind == ExprKind::Call ? c : c + 1, false);
            if (x.kind == ExprKind::Concat) reach(x.right, c + 1, false);
            if (x.kind == ExprKind::Call && maySprintf(x))
                for (std::uint32_t i = 0; i < x.count; ++i) reach(from_.lists[x.first + i], c + 1, true);
            if (x.kind == ExprKind::Name && x.local() >= 0)
                reach(from_.locals[static_cast<std::size_t>(x.local())].init, c + 1, false);
        }
    }
    // The copy's number of expression `old`; kNone when the copy leaves it out.
    Id number(Id old) { return kept(old) ? listed(old) : kNone; }
    Id listed(Id old) {
        if (!listedKept(old) || cost_[old] == kUnreached) return kNone;
        Id& id = exprIds_[old];
        if (id == kNone) {
            id = static_cast<Id>(numbered_++);
            order_.push_back(old);
        }
        return id;
    }
    std::int32_t local(std::int32_t old) {
        auto [it, added] = localIds_.try_emplace(old, static_cast<std::int32_t>(to_.locals.size()));
        if (added) to_.locals.push_back(value(from_.locals[static_cast<std::size_t>(old)]));
        return it->second;
    }
    // What the resolver reads of an expression: its kind and names; the
    // operand of the kinds it follows one through; a concatenation's right
    // side; the arguments of what may be a call of fmt.Sprintf, the one call
    // it folds, with their literals' source; a name's local; a composite's
    // or an assertion's type.
    Expr expr(const Expr& x, std::uint32_t cost) {
        Expr c;
        c.kind = x.kind;
        c.variadic = x.variadic;
        c.name = span(x.name);
        if (x.kind == ExprKind::Literal) c.text = span(x.text);
        if (followsOperand(x.kind)) c.operand = number(x.operand);
        if (x.kind == ExprKind::Concat) c.right = number(x.right);
        if (x.kind == ExprKind::Call && maySprintf(x) && cost + 1 <= kKeptCost) {
            c.first = static_cast<Id>(to_.lists.size());
            c.count = x.count;
            for (std::uint32_t i = 0; i < x.count; ++i) to_.lists.push_back(0);
            for (std::uint32_t i = 0; i < x.count; ++i)
                to_.lists[c.first + i] = listed(from_.lists[x.first + i]);
        }
        if (x.kind == ExprKind::Name && x.local() >= 0) c.setLocal(local(x.local()));
        if (GoUnit::typeIndex(x) != kNone) to_.keepType(c, typeRef(from_.typeOf(x)));
        if (x.kind == ExprKind::Sum) sum(x, c, cost);
        return c;
    }
    // A Sum's last parts, those that stand within kKeptCost: a part costs one
    // more than the part after it, the last one more than the Sum.
    void sum(const Expr& x, Expr& c, std::uint32_t cost) {
        c.operand = x.sumSize();
        c.count = std::min(x.sumSize(), kKeptCost - cost);
        c.first = static_cast<Id>(to_.sumParts.size());
        for (std::uint32_t i = x.sumSize() - c.count; i < x.sumSize(); ++i) {
            const Span* part = from_.sumPart(x, i);
            to_.sumParts.push_back(part ? span(*part) : Span{});
        }
    }
    // The kinds that Resolver::typeOf or Resolver::fold give something for.
    static bool resolvable(ExprKind k) {
        return followsOperand(k) || k == ExprKind::Name || k == ExprKind::String || k == ExprKind::Sum ||
               k == ExprKind::Composite || k == ExprKind::Assert;
    }
    static bool followsOperand(ExprKind k) {
        return k == ExprKind::Selector || k == ExprKind::Index || k == ExprKind::Call || k == ExprKind::Indirect ||
               k == ExprKind::Concat;
    }
    bool maySprintf(const Expr& call) const {
        if (call.operand == kNone || call.operand >= from_.exprs.size()) return false;
        const Expr& callee = from_.exprs[call.operand];
        return callee.kind == ExprKind::Selector && from_.text(callee.name) == "Sprintf";
    }
    void shrink() {
        to_.pool.shrink_to_fit();
        to_.exprs.shrink_to_fit();
        to_.exprTypes.shrink_to_fit();
        to_.lists.shrink_to_fit();
        to_.sumParts.shrink_to_fit();
        to_.locals.shrink_to_fit();
    }

    const GoUnit& from_;
    GoUnit& to_;
    std::vector<Id> exprIds_;
    std::size_t numbered_ = 0;
    std::vector<std::uint32_t> cost_;
    std::deque<Id> order_;
    std::unordered_map<std::int32_t, std::int32_t> localIds_;
    // One copy of each text; keyed by the original's, which outlives the copying.
    std::unordered_map<std::string_view, Span> spans_;
};

}  // namespace

std::unique_ptr<GoUnit> declarationsOf(const GoUnit& unit) {
    auto copy = std::make_unique<GoUnit>();
    Copier(unit, *copy).copy();
    return copy;
}

void linkDeclarations(const std::vector<GoUnit*>& units, unsigned threads,
                      std::vector<std::unique_ptr<GoUnit>>& declarations, Packages& packages) {
    declarations.clear();
    declarations.resize(units.size());
    frontend::forEachIndex(units.size(), threads, [&](std::size_t i) {
        GoUnit& u = *units[i];
        declarations[i] = declarationsOf(u);
        // Read from the copy from now on, and the next copies take their
        // room; swapped out, as clear() keeps it. The packages still point
        // into them, but nothing reads the packages until they are joined
        // again below.
        std::vector<Value>().swap(u.globals);
        std::vector<TypeDecl>().swap(u.types);
        std::vector<Function>().swap(u.functions);
        std::vector<Span>().swap(u.assignedGlobals);
        std::vector<Assignment>().swap(u.assignments);
    });
    std::vector<GoUnit*> copies;
    copies.reserve(units.size());
    for (const std::unique_ptr<GoUnit>& d : declarations) copies.push_back(d.get());
    // The same files in the same order give the same packages and keys.
    linkPackages(copies, packages);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i]->package = copies[i]->package;
        units[i]->importPackages = copies[i]->importPackages;
    }
}

}  // namespace scanner::go
