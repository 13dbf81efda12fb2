#include "scanner/python/Lower.h"

#include "scanner/python/Arguments.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace scanner::python {

namespace {

// How deep lowering follows expressions and bindings into each other before
// it takes the rest as unknown (a chain of a thousand `sql += ...`).
constexpr int kMaxLowering = 2000;
// In progress: a binding that reaches itself (x = x + 1 round a loop) is unknown.
constexpr values::ExprId kBusy = -2;
// An expression not lowered yet.
constexpr values::ExprId kNotLowered = -3;
// How many nodes an expression may stand for, its shared operands counted
// at each use, before it is evaluated once through a slot.
constexpr std::uint64_t kMaxShared = 4096;
// How many locals deep a sink's SQL is followed back to a parameter.
constexpr int kMaxParameterHops = 16;

std::string dotted(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + "." + b; }

// The arguments whose text translate shows from the flow; numbers, tuples
// and the like keep their source.
bool textArgument(ExprKind k) {
    switch (k) {
        case ExprKind::String: case ExprKind::FString: case ExprKind::Concat: case ExprKind::Percent:
        case ExprKind::Name: case ExprKind::Attribute: case ExprKind::Call: case ExprKind::Conditional:
        case ExprKind::Subscript:
            return true;
        default:
            return false;
    }
}

}  // namespace

Lowering::Lowering(values::Flow& flow, const ModuleIndex& modules, const frontend::SqlCalls* sqlCalls)
    : flow_(flow), resolver_(modules, Asked::Most), sqlCalls_(sqlCalls), unknown_(flow.unknown()) {}

std::string Lowering::qualifiedName(const PythonUnit& u, Index scope) {
    std::string name;
    for (Index s = scope; s > 0; s = u.scopes[s].parent) name = dotted(u.scopes[s].name, name);
    return dotted(u.module, name);
}

values::FunctionId Lowering::functionId(const PythonUnit& u, Index scope) {
    std::vector<values::FunctionId>& ids = functionIds_[&u];
    if (ids.empty()) ids.assign(u.scopes.size(), values::kNoFunction);
    if (ids[static_cast<std::size_t>(scope)] != values::kNoFunction) return ids[static_cast<std::size_t>(scope)];
    const Scope& sc = u.scopes[scope];
    // Known by its number: functionIds_ finds it again, and solve's namer
    // names the few that it reports.
    const values::FunctionId id = flow_.function(static_cast<std::int32_t>(sc.parameters.count));
    ids[static_cast<std::size_t>(scope)] = id;
    functions_.push_back(FunctionRef{&u, scope});
    // Its returns, once, with the bindings that reach each.
    const View<Index> returns = u.returnsOf(sc);
    const View<std::int32_t> orders = u.returnOrdersOf(sc);
    for (std::size_t i = 0; i < returns.size(); ++i) flow_.addReturn(id, expr(u, scope, orders[i], returns[i]));
    return id;
}

values::FunctionId Lowering::callerOf(const PythonUnit& u, Index scope) {
    return u.scopes[scope].kind == ScopeKind::Function ? functionId(u, scope) : values::kNoFunction;
}

std::pair<const PythonUnit*, Index> Lowering::root(std::pair<const PythonUnit*, Index> cls) {
    for (int hop = 0; hop < kMaxLowering; ++hop) {
        auto it = parent_.find(cls);
        if (it == parent_.end() || it->second == cls) return cls;
        cls = it->second;
    }
    return cls;
}

void Lowering::classes(const std::vector<PythonUnit*>& units) {
    using Class = std::pair<const PythonUnit*, Index>;
    std::vector<Class> all;
    for (const PythonUnit* u : units)
        for (Index s = 0; s < static_cast<Index>(u->scopes.size()); ++s)
            if (u->scopes[s].kind == ScopeKind::Class) {
                parent_[{u, s}] = {u, s};
                all.push_back({u, s});
            }
    // The root of a hierarchy is its first class in file order, whatever the
    // order of the unions.
    std::map<const PythonUnit*, std::size_t> rank;
    for (const PythonUnit* u : units) rank.emplace(u, rank.size());
    auto before = [&](const Class& a, const Class& b) {
        return rank[a.first] != rank[b.first] ? rank[a.first] < rank[b.first] : a.second < b.second;
    };
    for (const Class& c : all) {
        const Scope& sc = c.first->scopes[c.second];
        for (Index base : c.first->basesOf(sc)) {
            const Value v = resolver_.valueOf(*c.first, sc.parent, base, INT_MAX);
            if (v.kind != Value::ClassObject || !v.unit || !parent_.count({v.unit, v.scope})) continue;
            const Class a = root(c), b = root({v.unit, v.scope});
            if (a == b) continue;
            if (before(a, b)) parent_[b] = a;
            else parent_[a] = b;
        }
    }
    for (const Class& c : all) members_[root(c)].push_back(c);
}

void Lowering::lower(PythonUnit& u) {
    u.flow.clear();
    u.guesses.clear();
    record_ = &u.flow;
    current_ = &u;
    for (const Stmt& s : u.statements)
        for (Index r : u.rootsOf(s)) visit(u, s.scope, s.order, r);
    record_ = nullptr;
    current_ = nullptr;
    sortFlow(u);
}

// Every call inside `e`, as translate shows them.
void Lowering::visit(const PythonUnit& u, Index scope, std::int32_t order, Index e) {
    if (e == kNone) return;
    const Expr& x = u.exprs[e];
    if (x.a != kNone && x.kind != ExprKind::Conditional && x.kind != ExprKind::Dict) visit(u, scope, order, x.a);
    if (x.kind != ExprKind::Conditional && u.right(x) != kNone) visit(u, scope, order, u.right(x));
    for (Index i : u.list(x)) visit(u, scope, order, i);
    for (const Argument& a : u.args(x)) visit(u, scope, order, a.value);
    if (x.kind == ExprKind::Call) call(u, scope, order, e);
}

void Lowering::call(const PythonUnit& u, Index scope, std::int32_t order, Index e) {
    const Expr& c = u.exprs[e];
    const Callee callee = resolver_.callee(u, scope, e, order);
    const ExprId value = callValue(u, scope, order, e, &callee);
    // The arguments that translate shows from the flow: those of calls that
    // may take SQL, and those of scanned functions, which are lowered anyway.
    const bool scanned = callee.function.kind == Value::Function;
    if (!sqlCalls_ || scanned || sqlCalls_->count(callee.text))
        for (const Argument& a : u.args(c))
            if (textArgument(u.exprs[a.value].kind) && (!a.unpacked || u.exprs[a.value].kind == ExprKind::Name))
                record_->emplace_back(a.value, expr(u, scope, order, a.value));
    bool sink = false;
    if (sqlCalls_ && !callee.text.empty()) {
        auto rules = sqlCalls_->find(callee.text);
        if (rules != sqlCalls_->end()) {
            for (const frontend::SqlCall& rule : rules->second) {
                if (rule.package != callee.package || rule.className != callee.className || rule.argument < 1) continue;
                const std::vector<std::size_t> at = argumentOrder(u, c, callee.text);
                if (static_cast<std::size_t>(rule.argument) > at.size()) continue;
                const Argument& a = u.args(c)[at[rule.argument - 1]];
                const Expr& fn = u.exprs[c.a];
                const std::int32_t line = fn.kind == ExprKind::Attribute ? fn.name.line : c.line;
                flow_.sink(expr(u, scope, order, a.value), callerOf(u, scope),
                           dotted(dotted(callee.package, callee.className), callee.text), values::Site{u.path, line});
                sink = true;
                // A method whose parameter may be this SQL: a wrapper by its name.
                const Scope& sc = u.scopes[scope];
                if (sc.kind == ScopeKind::Function && sc.parent != kNone && u.scopes[sc.parent].kind == ScopeKind::Class)
                    if (const std::int32_t p = readsParameter(u, scope, order, a.value, 0); p >= 0)
                        candidates_[sc.name].emplace(std::make_pair(&u, scope), p + 1 - (sc.selfParameter ? 1 : 0));
                break;
            }
        }
    }
    // A method of a receiver whose type is not known (or whose body a
    // decorator replaces) may be a wrapper known by its name alone.
    const Expr& fn = u.exprs[c.a];
    const bool opaque = callee.function.kind == Value::Function && callee.function.unit->scopes[callee.function.scope].opaque;
    const bool unresolved = callee.function.kind != Value::Function && callee.package.empty() && callee.className.empty();
    if (!sink && fn.kind == ExprKind::Attribute && (opaque || unresolved)) {
        pending_.push_back(Pending{current_, scope, order, e});
        return;
    }
    if (value != unknown_) record_->emplace_back(e, value);
}

// The parameter (0-based) of the function it stands in that `e` reads,
// directly or through the locals it is built from, or -1: for the SQL of a
// sink, the parameter that makes the function a wrapper.
std::int32_t Lowering::readsParameter(const PythonUnit& u, Index scope, std::int32_t order, Index e, int depth) {
    if (e == kNone || depth > kMaxParameterHops) return -1;
    const Expr& x = u.exprs[e];
    if (x.kind == ExprKind::Name) {
        const Resolver::Found f = resolver_.lookup(u, scope, std::string(u.str(x.text)), order);
        if (!f.binding || f.scope != scope) return -1;
        const Binding& b = *f.binding;
        if (b.kind == BindingKind::Value) return b.parameter;
        if (b.kind == BindingKind::Merge) {
            for (Index m : u.membersOf(b)) {
                const Binding& mb = u.bindingsOf(u.scopes[scope])[m];
                const std::int32_t p =
                    mb.kind == BindingKind::Value ? mb.parameter : readsParameter(u, scope, mb.order, mb.expr, depth + 1);
                if (p >= 0) return p;
            }
            return -1;
        }
        return readsParameter(u, scope, b.order, b.expr, depth + 1);
    }
    for (Index i : {x.kind == ExprKind::Dict ? kNone : x.a, u.right(x)}) {
        if (i == kNone) continue;
        if (const std::int32_t p = readsParameter(u, scope, order, i, depth + 1); p >= 0) return p;
    }
    for (Index i : u.list(x))
        if (const std::int32_t p = readsParameter(u, scope, order, i, depth + 1); p >= 0) return p;
    for (const Argument& a : u.args(x))
        if (const std::int32_t p = readsParameter(u, scope, order, a.value, depth + 1); p >= 0) return p;
    return -1;
}

void Lowering::finish() {
    // A method call whose receiver is not known runs the one wrapper method
    // of its name, when there is exactly one.
    for (const Pending& p : pending_) {
        const Expr& c = p.unit->exprs[p.call];
        const PythonUnit& u = *p.unit;
        const std::string name(u.str(u.exprs[c.a].text));
        auto it = candidates_.find(name);
        if (it == candidates_.end()) continue;
        // Methods of one name that all take the SQL at the same place give
        // the same statement whichever of them runs: the first stands for all.
        const std::int32_t at = it->second.begin()->second;
        if (!std::all_of(it->second.begin(), it->second.end(), [&](const auto& m) { return m.second == at; })) continue;
        const std::vector<std::size_t> order = argumentOrder(u, c, name);
        if (at < 1 || static_cast<std::size_t>(at) > order.size()) continue;
        const Argument& a = u.args(c)[order[at - 1]];
        if (a.unpacked) continue;
        // No call of the wrapper in the flow: a guess by name gives the
        // caller its statement, but does not pour its texts into the wrapper.
        const ExprId argument = expr(*p.unit, p.scope, p.order, a.value);
        const values::FunctionId function = functionId(*it->second.begin()->first.first, it->second.begin()->first.second);
        p.unit->guesses.push_back(PythonUnit::Guess{p.call, argument, function});
        p.unit->flow.emplace_back(a.value, argument);
        touched_.insert(p.unit);
    }
    for (PythonUnit* u : touched_) sortFlow(*u);
    pending_.clear();
}

void Lowering::sortFlow(PythonUnit& u) {
    std::stable_sort(u.flow.begin(), u.flow.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    u.flow.erase(std::unique(u.flow.begin(), u.flow.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 u.flow.end());
    u.flow.shrink_to_fit();
    std::stable_sort(u.guesses.begin(), u.guesses.end(), [](const auto& a, const auto& b) { return a.call < b.call; });
}

values::ExprId Lowering::callValue(const PythonUnit& u, Index scope, std::int32_t order, Index e, const Callee* known) {
    const Expr& c = u.exprs[e];
    ExprId& memo = exprMemo(u, e);
    if (memo != kNotLowered && memo != kBusy) return memo;
    memo = kBusy;
    ExprId out = unknown_;
    const Expr* fn = c.a == kNone ? nullptr : &u.exprs[c.a];
    std::vector<const Argument*> positional;
    for (const Argument& a : u.args(c))
        if ((a.keyword.size == 0) && !a.unpacked) positional.push_back(&a);
    if (fn && fn->kind == ExprKind::Attribute) {
        const std::string_view m = u.str(fn->text);
        if (m == "format" || m == "join" || m == "split" || m == "strip" || m == "rstrip" || m == "lstrip") {
            const ExprId object = expr(u, scope, order, fn->a);
            if (object != unknown_) {
                if (m == "format") {
                    std::vector<ExprId> args;
                    std::vector<std::pair<std::string, ExprId>> named;
                    for (const Argument& a : u.args(c)) {
                        if (a.unpacked) continue;
                        if (a.keyword.size == 0) args.push_back(expr(u, scope, order, a.value));
                        else named.emplace_back(u.str(a.keyword), expr(u, scope, order, a.value));
                    }
                    std::vector<ExprId> kids{object};
                    kids.insert(kids.end(), args.begin(), args.end());
                    for (const auto& n : named) kids.push_back(n.second);
                    out = sized(flow_.braces(object, args, named), kids);
                } else if (m == "join" && positional.size() == 1 && u.args(c).size() == 1) {
                    const ExprId parts = collection(expr(u, scope, order, positional[0]->value));
                    out = sized(flow_.join(object, parts), {object, parts});
                } else if (m == "split" && positional.size() == 1 && u.exprs[positional[0]->value].kind == ExprKind::String) {
                    out = sized(flow_.split(object, u.str(u.exprs[positional[0]->value].text)), {object});
                } else if (u.args(c).empty() && m != "format" && m != "join" && m != "split") {
                    out = object;  // what is stripped is layout, not SQL
                }
            }
        }
    }
    if (out == unknown_) {
        const Callee callee = known ? *known : resolver_.callee(u, scope, e, order);
        const Value& f = callee.function;
        if (f.kind == Value::Function && f.unit && !f.unit->scopes[f.scope].opaque)
            out = runs(u, scope, order, c, FunctionRef{f.unit, f.scope}, callee.bound);
    }
    memo = out;
    return out;
}

// The call of a scanned function, its arguments in the places of its parameters.
values::ExprId Lowering::runs(const PythonUnit& u, Index scope, std::int32_t order, const Expr& c, FunctionRef fn,
                              bool bound) {
    const Scope& callee = fn.unit->scopes[fn.scope];
    const View<Text> params = fn.unit->parametersOf(callee);
    const values::FunctionId id = functionId(*fn.unit, fn.scope);
    std::vector<ExprId> args(params.size(), unknown_);
    std::size_t next = bound && callee.selfParameter ? 1 : 0;
    bool starTaken = false, spread = false;
    for (const Argument& a : u.args(c)) {
        if (a.keyword.size != 0) {
            if (a.unpacked) continue;
            for (std::size_t p = 0; p < params.size(); ++p)
                if (fn.unit->str(params[p]) == u.str(a.keyword)) args[p] = expr(u, scope, order, a.value);
            continue;
        }
        if (spread || next >= params.size()) continue;
        const std::string_view p = fn.unit->str(params[next]);
        if (p.substr(0, 2) == "**") continue;
        const ExprId v = expr(u, scope, order, a.value);
        if (!p.empty() && p[0] == '*') {
            // *args: the first extra positional argument stands for them all.
            if (!starTaken) args[next] = v;
            starTaken = true;
            continue;
        }
        args[next++] = v;
        spread = a.unpacked;
    }
    const values::FunctionId caller = callerOf(u, scope);
    return sized(flow_.call(id, args, caller), args, false);
}

values::ExprId Lowering::expr(const PythonUnit& u, Index scope, std::int32_t order, Index e) {
    if (e == kNone) return unknown_;
    ExprId& memo = exprMemo(u, e);
    if (memo != kNotLowered) return memo == kBusy ? unknown_ : memo;
    if (depth_ >= kMaxLowering) return unknown_;
    memo = kBusy;
    ++depth_;
    const ExprId out = exprUncached(u, scope, order, e);
    --depth_;
    memo = out;
    return out;
}

// The slot stays where it is: each unit's vector is made at its size once,
// and the map's rehashing moves no vector.
values::ExprId& Lowering::exprMemo(const PythonUnit& u, Index e) {
    std::vector<ExprId>& ids = exprs_[&u];
    if (ids.empty()) ids.assign(u.exprs.size(), kNotLowered);
    return ids[static_cast<std::size_t>(e)];
}

values::ExprId Lowering::exprUncached(const PythonUnit& u, Index scope, std::int32_t order, Index e) {
    const Expr& x = u.exprs[e];
    switch (x.kind) {
        case ExprKind::String: return flow_.text(u.str(x.text));
        case ExprKind::Literal: {
            const std::string_view source = std::string_view(u.text).substr(x.begin, x.end - x.begin);
            // None, True and the like are no text.
            if (source.empty() || !(std::isdigit(static_cast<unsigned char>(source[0])) || source[0] == '-' || source[0] == '.'))
                return unknown_;
            return flow_.text(source);
        }
        case ExprKind::FString: {
            std::vector<ExprId> parts;
            for (Index p : u.list(x)) parts.push_back(expr(u, scope, order, p));
            return sized(flow_.concat(parts), parts);
        }
        case ExprKind::Concat: {
            const ExprId a = expr(u, scope, order, x.a), b = expr(u, scope, order, x.b);
            if (lists_.count(a) && lists_.count(b)) {
                std::vector<std::vector<ExprId>> joined;
                for (const auto& l : lists_[a])
                    for (const auto& r : lists_[b]) {
                        joined.push_back(l);
                        joined.back().insert(joined.back().end(), r.begin(), r.end());
                    }
                return list(std::move(joined));
            }
            return sized(flow_.concat({a, b}), {a, b});
        }
        case ExprKind::Percent: {
            const ExprId format = expr(u, scope, order, x.a);
            if (x.b == kNone) return unknown_;
            const Expr& args = u.exprs[x.b];
            if (args.kind == ExprKind::Tuple) {
                std::vector<ExprId> values;
                for (Index i : u.list(args)) values.push_back(expr(u, scope, order, i));
                values.insert(values.begin(), format);
                return sized(flow_.printf(format, {values.begin() + 1, values.end()}), values);
            }
            if (args.kind == ExprKind::Dict) {
                std::vector<std::pair<std::string, ExprId>> named;
                for (Index i = 0; i + 1 < args.a; i += 2) {
                    const Expr& k = u.exprs[u.list(args)[i]];
                    if (k.kind == ExprKind::String) named.emplace_back(u.str(k.text), expr(u, scope, order, u.list(args)[i + 1]));
                }
                std::vector<ExprId> kids{format};
                for (const auto& n : named) kids.push_back(n.second);
                return sized(flow_.named(format, named), kids);
            }
            // dict(key=value, ...), the builtin: its keywords are the names.
            if (args.kind == ExprKind::Call && args.a != kNone && u.exprs[args.a].kind == ExprKind::Name &&
                u.str(u.exprs[args.a].text) == "dict" && !resolver_.lookup(u, scope, "dict", order).binding) {
                std::vector<std::pair<std::string, ExprId>> named;
                bool keywordsOnly = true;
                for (const Argument& a : u.args(args)) {
                    if (a.unpacked || u.str(a.keyword).empty()) keywordsOnly = false;
                    else named.emplace_back(u.str(a.keyword), expr(u, scope, order, a.value));
                }
                if (keywordsOnly) {
                    std::vector<ExprId> kids{format};
                    for (const auto& n : named) kids.push_back(n.second);
                    return sized(flow_.named(format, named), kids);
                }
            }
            // A format of named conversions given a mapping not known here:
            // each conversion is a hole, not the printf verb that `%(` is not.
            const Expr& f = u.exprs[x.a];
            const bool namedFormat =
                f.kind == ExprKind::String ? u.str(f.text).find("%(") != std::string::npos : [&] {
                    const std::optional<std::string> known = resolver_.fold(u, scope, x.a, order).value();
                    return known && known->find("%(") != std::string::npos;
                }();
            if (namedFormat) return sized(flow_.named(format, {}), {format});
            const ExprId argument = expr(u, scope, order, x.b);
            return sized(flow_.printf(format, {argument}), {format, argument});
        }
        case ExprKind::Call: return callValue(u, scope, order, e, nullptr);
        case ExprKind::Name: {
            const Resolver::Found f = resolver_.lookup(u, scope, std::string(u.str(x.text)), order);
            return f.binding ? binding(resolver_.imported(f)) : unknown_;
        }
        case ExprKind::Attribute: {
            const Value object = resolver_.valueOf(u, scope, x.a, order);
            if ((object.kind == Value::Instance || object.kind == Value::ClassObject) && object.unit)
                return slot(*object.unit, object.scope, std::string(u.str(x.text)));
            if (object.kind == Value::Module) {
                const Resolver::Found f = resolver_.member(object, std::string(u.str(x.text)));
                return f.binding ? binding(f) : unknown_;
            }
            return unknown_;
        }
        case ExprKind::Subscript: {
            const ExprId object = expr(u, scope, order, x.a);
            if (object == unknown_) return unknown_;
            const ExprId held = collection(object);
            return sized(flow_.elements(held), {held});
        }
        case ExprKind::Tuple: case ExprKind::List: {
            std::vector<ExprId> elements;
            for (Index i : u.list(x)) elements.push_back(expr(u, scope, order, i));
            return list({std::move(elements)});
        }
        case ExprKind::Dict: {
            std::vector<ExprId> values;
            for (Index i = 1; i < x.a; i += 2) values.push_back(expr(u, scope, order, u.list(x)[i]));
            return list({std::move(values)});
        }
        case ExprKind::Conditional: {
            const ExprId a = expr(u, scope, order, x.a), b = expr(u, scope, order, u.right(x));
            return sized(flow_.merge({a, b}), {a, b});
        }
        default: return unknown_;
    }
}

// The flow evaluates a shared operand once per use: a chain of joins that
// each use the text before them twice would take exponential time. An
// expression that grows past the bound stands in a slot of its own, which
// the flow evaluates once (for any caller: its parameters are their merge).
// A call stays itself, since translate asks whether it calls a wrapper.
values::ExprId Lowering::sized(ExprId id, const std::vector<ExprId>& kids, bool share) {
    std::uint64_t size = 1;
    for (ExprId k : kids)
        if (k >= 0 && static_cast<std::size_t>(k) < sizes_.size()) size += sizes_[k];
        else size += 1;
    if (share && size > kMaxShared) {
        const values::SlotId s = flow_.slotFor("py:shared#" + std::to_string(id));
        flow_.assign(s, id);
        id = flow_.slot(s);
        size = 1;
    }
    if (static_cast<std::size_t>(id) >= sizes_.size()) sizes_.resize(static_cast<std::size_t>(id) + 1, 1);
    sizes_[id] = static_cast<std::uint32_t>(size);
    return id;
}

// What elements() and join() may read: a list made here as it is; anything
// else (a slot, a parameter, a call) as one text. The flow walks into the
// assignments of a slot that holds lists without its guard against cycles
// (self.parts = self.parts[1:] would go round for ever); as a text, it
// takes the slot's guarded value.
values::ExprId Lowering::collection(ExprId c) {
    if (lists_.count(c)) return c;
    return sized(flow_.concat({c}), {c});
}

values::ExprId Lowering::list(std::vector<std::vector<ExprId>> alternatives) {
    if (alternatives.size() > values::kMaxAlternatives) alternatives.resize(values::kMaxAlternatives);
    ExprId id;
    if (alternatives.size() == 1) {
        id = sized(flow_.list(alternatives[0]), alternatives[0]);
    } else {
        std::vector<ExprId> lists;
        for (const auto& a : alternatives) lists.push_back(sized(flow_.list(a), a));
        id = sized(flow_.merge(lists), lists);
    }
    lists_[id] = std::move(alternatives);
    return id;
}

std::vector<std::vector<values::ExprId>> Lowering::elementsOf(ExprId collection) {
    if (auto it = lists_.find(collection); it != lists_.end()) return it->second;
    if (collection == unknown_) return {{}};
    const ExprId held = this->collection(collection);
    return {{sized(flow_.elements(held), {held})}};
}

values::ExprId Lowering::binding(const Resolver::Found& f) {
    if (!f.binding) return unknown_;
    if (const ExprId* kept = bindings_.find(*f.unit, f.binding)) return *kept == kBusy ? unknown_ : *kept;
    if (depth_ >= kMaxLowering) return unknown_;
    bindings_.put(*f.unit, f.binding, kBusy);
    ++depth_;
    const ExprId out = bindingUncached(f);
    --depth_;
    bindings_.put(*f.unit, f.binding, out);
    return out;
}

// The binding of the same name just before this one in its scope (the
// reader's Merge bindings make that the one that reaches it), else the
// enclosing scopes' one.
values::ExprId Lowering::previous(const Resolver::Found& f) {
    const Scope& sc = f.unit->scopes[f.scope];
    const Binding* before = nullptr;
    const std::string_view name = f.unit->str(f.binding->name);
    const View<Binding> bindings = f.unit->bindingsOf(sc);
    for (Index i : f.unit->bindingsNamed(sc, name)) {
        if (&bindings[i] == f.binding) break;
        before = &bindings[i];
    }
    if (before) return binding({f.unit, f.scope, before});
    if (sc.parent == kNone) return unknown_;
    const Resolver::Found outer = resolver_.lookup(*f.unit, sc.parent, name, INT_MAX);
    return outer.binding ? binding(resolver_.imported(outer)) : unknown_;
}

values::ExprId Lowering::bindingUncached(const Resolver::Found& f) {
    const Binding& b = *f.binding;
    const PythonUnit& u = *f.unit;
    switch (b.kind) {
        case BindingKind::Assign: return expr(u, b.scope, b.order, b.expr);
        case BindingKind::Value:
            if (b.parameter < 0 || u.scopes[f.scope].kind != ScopeKind::Function) return unknown_;
            return flow_.parameter(functionId(u, f.scope), b.parameter);
        case BindingKind::AugAdd: {
            const ExprId before = previous(f);
            const ExprId added = expr(u, b.scope, b.order, b.expr);
            if (lists_.count(before) && lists_.count(added)) {
                std::vector<std::vector<ExprId>> joined;
                for (const auto& l : lists_[before])
                    for (const auto& r : lists_[added]) {
                        joined.push_back(l);
                        joined.back().insert(joined.back().end(), r.begin(), r.end());
                    }
                return list(std::move(joined));
            }
            return sized(flow_.concat({before, added}), {before, added});
        }
        case BindingKind::Append: case BindingKind::Extend: {
            std::vector<std::vector<ExprId>> grown = elementsOf(previous(f));
            const ExprId added = expr(u, b.scope, b.order, b.expr);
            const auto more = b.kind == BindingKind::Append ? std::vector<std::vector<ExprId>>{{added}} : elementsOf(added);
            std::vector<std::vector<ExprId>> out;
            for (const auto& l : grown)
                for (const auto& r : more) {
                    out.push_back(l);
                    out.back().insert(out.back().end(), r.begin(), r.end());
                }
            return list(std::move(out));
        }
        case BindingKind::ForEach: {
            const ExprId iterable = expr(u, b.scope, b.order, b.expr);
            if (iterable == unknown_) return unknown_;
            const ExprId held = collection(iterable);
            return sized(flow_.elements(held), {held});
        }
        case BindingKind::Merge: {
            std::vector<ExprId> members;
            for (Index m : u.membersOf(b)) members.push_back(binding({f.unit, f.scope, &u.bindingsOf(u.scopes[f.scope])[m]}));
            if (members.empty()) return unknown_;
            const bool lists = std::all_of(members.begin(), members.end(), [&](ExprId m) { return lists_.count(m) > 0; });
            if (lists) {
                std::vector<std::vector<ExprId>> all;
                for (ExprId m : members)
                    for (const auto& l : lists_[m])
                        if (std::find(all.begin(), all.end(), l) == all.end()) all.push_back(l);
                if (b.loopHole) {
                    for (auto l : lists_[members.back()]) {
                        l.push_back(flow_.hole());
                        all.push_back(std::move(l));
                    }
                }
                return list(std::move(all));
            }
            if (b.loopHole) members.push_back(sized(flow_.concat({members.back(), flow_.hole()}), {members.back()}));
            std::vector<ExprId> distinct;
            for (ExprId m : members)
                if (std::find(distinct.begin(), distinct.end(), m) == distinct.end()) distinct.push_back(m);
            members = std::move(distinct);
            return members.size() == 1 ? members[0] : sized(flow_.merge(members), members);
        }
        default: return unknown_;
    }
}

values::ExprId Lowering::slot(const PythonUnit& u, Index cls, const std::string& name) {
    const auto top = root({&u, cls});
    const std::string key = "py:" + top.first->path + "#" + std::to_string(top.second) + "." + name;
    const values::SlotId s = flow_.slotFor(key);
    if (filledSlots_.insert(key).second) {
        // Every assignment of the name in the hierarchy: at class level and to self.
        auto it = members_.find(top);
        const std::vector<std::pair<const PythonUnit*, Index>> alone{top};
        for (const auto& [mu, mc] : it != members_.end() ? it->second : alone) {
            const Scope& sc = mu->scopes[mc];
            for (Index i : mu->bindingsNamed(sc, name)) {
                const Binding& at = mu->bindingsOf(sc)[i];
                if (at.kind == BindingKind::Assign || at.kind == BindingKind::AugAdd)
                    flow_.assign(s, binding({mu, mc, &at}));
            }
            for (const Binding& at : mu->selfAttributesOf(sc))
                if (mu->str(at.name) == name && at.expr != kNone)
                    flow_.assign(s, expr(*mu, at.scope, at.order, at.expr), callerOf(*mu, at.scope));
        }
    }
    return flow_.slot(s);
}

}  // namespace scanner::python
