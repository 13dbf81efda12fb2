#include "scanner/java/Lower.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/frontend/Parallel.h"
#include "scanner/frontend/Runs.h"
#include "scanner/java/Strings.h"

namespace scanner::java {
namespace {

using values::ExprId;
using values::FunctionId;

constexpr ExprId kUnset = -2;
// Symbols built of symbols (a builder appended to a thousand times, a list
// added to as often): past this depth a value is not followed, so that
// neither lowering nor the graph's evaluation, which recurses as deep as the
// expressions go, can overflow the stack.
constexpr std::uint16_t kMaxLowerDepth = 200;
// The graph evaluates an expression that is shared (a local's value read by
// two alternatives) once per use: past this many nodes, counted as the
// evaluation meets them, a value is not followed, so that no chain of
// shared values costs exponential time.
constexpr std::uint32_t kMaxLowerSize = 512;
// Classes visited for a method's declaration above, or its overrides below, a class.
constexpr std::size_t kMaxHierarchy = 256;

struct FunctionRef {
    std::int32_t arity = 0;
    bool varargs = false;
    bool textReturn = false;
    std::uint64_t textParameters = 0;
    FunctionId id = values::kNoFunction;
};

bool fullyKnown(const Value& v) { return v.kind == Value::kString && v.text.isKnown() && !v.text.isPartial(); }

// What is lowered on demand, in the unit it stands in.
struct Work {
    enum Kind : std::uint8_t { kSink, kCall, kReturns, kWrite };
    Kind kind;
    std::uint32_t at = 0;   // kSink, kCall: the call's fixup; kReturns: the function; kWrite: the field write
    std::uint32_t arg = 0;  // kSink: the argument's fixup
    std::string reaches;    // kSink
};

struct Memo {
    ExprId expr;
    std::uint16_t depth;
    std::uint32_t size;
};

// A unit's lowering, kept between the rounds that visit it.
struct UnitState {
    JavaUnit* unit = nullptr;
    std::vector<FunctionId> ids;  // per unit function
    std::unordered_map<std::int32_t, Memo> memo;
    std::unordered_map<std::uint32_t, std::pair<ExprId, ExprId>> calls;  // fixup -> its value, the declaration's call
    std::vector<Work> pending;
};

struct Where {
    std::uint32_t unit = 0;
    std::uint32_t index = 0;
};

// What indexing one unit finds beside its own sinks, each with its fixup or write.
struct Found {
    std::vector<std::pair<FunctionId, std::uint32_t>> calls;  // a scanned function with a text parameter
    std::vector<std::pair<std::int32_t, std::uint32_t>> writes;  // a field that may hold text
};

// A scanned class's method or constructor ("<init>"); a class keeps its own
// sorted by name, overloads in declaration order.
struct Method {
    std::string_view name;  // the unit's declaration's, which outlives the lowering
    FunctionRef ref;
};
struct ByName {
    bool operator()(const Method& a, std::string_view b) const { return a.name < b; }
    bool operator()(std::string_view a, const Method& b) const { return a < b.name; }
    bool operator()(const Method& a, const Method& b) const { return a.name < b.name; }
};

// Lowers only what a configured call's SQL can depend on, starting from the
// sinks: a parameter that is read brings in every call of its function, a
// field every assignment to it, a call its callee's returns. What no SQL
// reaches never enters the graph, which keeps solve's work to the SQL's
// share of the program.
class Lowerer {
public:
    Lowerer(const Program& program, values::Flow& flow, const frontend::SqlCalls* calls)
        : program_(program), flow_(flow), calls_(calls), unknown_(flow.unknown()), hole_(flow.hole()) {}

    // The graph's functions in unit order, by number alone (named only if
    // the graph reports them), and each class's methods sorted on `threads`.
    void declare(const std::vector<JavaUnit*>& units, unsigned threads) {
        subclasses_.resize(static_cast<std::size_t>(program_.classCount()));
        for (std::int32_t c = 0; c < program_.classCount(); ++c)
            for (const std::int32_t s : program_.supertypes(c)) subclasses_[static_cast<std::size_t>(s)].push_back(c);
        states_.resize(units.size());
        for (std::size_t n = 0; n < units.size(); ++n) {
            JavaUnit& u = *units[n];
            UnitState& st = states_[n];
            st.unit = &u;
            for (std::size_t k = 0; k < u.functions.size(); ++k) {
                const FunctionDecl& d = u.functions[k];
                if (program_.globalClass(u, d.cls) == kNoClass || d.name.empty()) {
                    st.ids.push_back(values::kNoFunction);
                    continue;
                }
                const FunctionId id = flow_.function(d.arity);
                st.ids.push_back(id);
                if (static_cast<std::size_t>(id) >= located_.size()) located_.resize(static_cast<std::size_t>(id) + 1);
                located_[static_cast<std::size_t>(id)] = Where{static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(k)};
                if (d.textParameters) {
                    if (d.name != "<init>") {
                        textNames_.insert(d.name);
                        continue;
                    }
                    const std::string owner = program_.classRef(program_.globalClass(u, d.cls)).className;
                    textClasses_.insert(owner.substr(owner.rfind('.') + 1));
                }
            }
        }
        // A unit's functions belong to its own classes, so units fill their classes' lists at once.
        methods_.resize(static_cast<std::size_t>(program_.classCount()));
        frontend::forEachIndex(units.size(), threads, [&](std::size_t n) {
            const JavaUnit& u = *units[n];
            const UnitState& st = states_[n];
            for (std::size_t k = 0; k < u.functions.size(); ++k) {
                const FunctionDecl& d = u.functions[k];
                if (st.ids[k] == values::kNoFunction) continue;
                methods_[static_cast<std::size_t>(program_.globalClass(u, d.cls))].push_back(
                    Method{d.name, FunctionRef{d.arity, d.varargs, d.textReturn, d.textParameters, st.ids[k]}});
            }
            for (std::size_t c = 0; c < u.classes.size(); ++c) {
                std::vector<Method>& list = methods_[static_cast<std::size_t>(u.classBase) + c];
                std::stable_sort(list.begin(), list.end(), ByName{});
            }
        });
        needed_.assign(located_.size(), 0);
        returned_.assign(located_.size(), 0);
    }

    // Finds the sinks, the calls of scanned functions and the fields' writes:
    // each unit on its own on `threads` threads, gathered in unit order.
    void index(unsigned threads) {
        std::vector<Found> found(states_.size());
        // The largest first, so that none of them ends the search alone.
        std::vector<std::size_t> order(states_.size());
        for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return states_[a].unit->fixups.size() > states_[b].unit->fixups.size();
        });
        frontend::forEachIndex(order.size(), threads, [&](std::size_t i) { indexUnit(order[i], found[order[i]]); });
        // Each function's calls in one run, in unit order.
        frontend::groupRuns(located_.size(), [&](auto visit) {
            for (std::size_t n = 0; n < found.size(); ++n)
                for (const auto& [fn, at] : found[n].calls) visit(fn, Where{static_cast<std::uint32_t>(n), at});
        }, callSites_, callStart_);
        for (std::size_t n = 0; n < found.size(); ++n)
            for (const auto& [field, at] : found[n].writes) writes_[field].push_back(Where{static_cast<std::uint32_t>(n), at});
    }

    // A function of the graph as the report names it: package.Class.method.
    std::string name(FunctionId id) const {
        const Where w = located_[static_cast<std::size_t>(id)];
        const JavaUnit& u = *states_[w.unit].unit;
        const FunctionDecl& d = u.functions[w.index];
        const TypeRef owner = program_.classRef(program_.globalClass(u, d.cls));
        std::string name = owner.package.empty() ? std::string() : owner.package + ".";
        return name + (owner.className.empty() ? std::string("(anonymous)") : owner.className) + "." + d.name;
    }

    // Rounds over the units with work until none has any.
    void run() {
        for (bool any = true; any;) {
            any = false;
            for (std::size_t n = 0; n < states_.size(); ++n) {
                if (states_[n].pending.empty()) continue;
                any = true;
                enter(n);
                for (std::size_t w = 0; w < state_->pending.size(); ++w) {
                    const Work work = state_->pending[w];
                    process(work);
                }
                state_->pending.clear();
                state_->pending.shrink_to_fit();
                leave();
            }
        }
        for (UnitState& st : states_) {
            auto& ids = st.unit->flowIds;
            std::stable_sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            ids.erase(std::unique(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                      ids.end());
            ids.shrink_to_fit();
            releaseStorage(st.memo);
            releaseStorage(st.calls);
        }
        // What the rounds reused from unit to unit goes before the solve.
        releaseStorage(fixupFunction_);
        releaseStorage(callFixup_);
        releaseStorage(line_);
    }

private:
    const Program& program_;
    values::Flow& flow_;
    const frontend::SqlCalls* calls_;
    ExprId unknown_, hole_;
    std::vector<std::vector<Method>> methods_;  // per class

    std::vector<std::vector<std::int32_t>> subclasses_;
    std::unordered_map<std::int32_t, values::SlotId> slots_;
    std::vector<UnitState> states_;
    std::vector<Where> located_;                    // per function: its unit and its index there
    std::vector<Where> callSites_;                  // every function's calls (unit, fixup), function by function
    std::vector<std::uint32_t> callStart_;          // per function: where its calls start in callSites_; one more at the end
    std::unordered_map<std::int32_t, std::vector<Where>> writes_;  // per field: its writes (unit, write)
    std::vector<std::uint8_t> needed_, returned_;   // per function: its calls, its returns, are asked for
    std::unordered_map<std::int32_t, std::uint8_t> slotNeeded_;
    std::unordered_set<std::string> textNames_;    // methods with a text parameter
    std::unordered_set<std::string> textClasses_;  // simple names of classes with such a constructor

    // The unit being lowered, set up by enter().
    UnitState* state_ = nullptr;
    JavaUnit* u_ = nullptr;
    std::unique_ptr<Resolver> resolver_;
    std::uint16_t childDepth_ = 0;  // the deepest operand of the symbol being lowered
    std::uint32_t childSize_ = 0;   // the operands' nodes of the symbol being lowered
    std::vector<FunctionId> fixupFunction_;
    std::unordered_map<std::int32_t, std::uint32_t> callFixup_;  // kCall symbol -> its fixup
    std::vector<std::int32_t> line_;                           // per fixup: its call's line

    // One unit's share of index(): its sinks go to its own work, its calls
    // and writes to `into`. Reads only what declare() built, so units may run at once.
    void indexUnit(std::size_t n, Found& into) {
        JavaUnit& u = *states_[n].unit;
        Resolver resolver(program_, u);
        for (std::uint32_t i = 0; i < u.fixups.size(); ++i) {
            const Fixup& f = u.fixups[i];
            if (f.kind == Fixup::kArgument) continue;
            std::uint32_t end = i + 1;
            while (end < u.fixups.size() && u.fixups[end].kind == Fixup::kArgument) ++end;
            // Resolving a call costs; one that no configured call and no
            // scanned function with a text parameter is named as needs none.
            if (f.kind == Fixup::kMethod || f.kind == Fixup::kConstructor) {
                std::string_view name = u.text(u.syms[static_cast<std::size_t>(f.ref)].text());
                if (f.kind == Fixup::kConstructor) {
                    name = name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1);
                    if (!textClasses_.count(std::string(name))) continue;
                } else if (!textNames_.count(std::string(name)) && !(calls_ && calls_->count(std::string(name)))) {
                    continue;
                }
            }
            sinks(u, resolver, i, end, states_[n].pending);
            for (const FunctionRef* f : callees(u, resolver, i, end))
                if (f->textParameters) into.calls.emplace_back(f->id, i);
        }
        for (std::uint32_t w = 0; w < u.fieldWrites.size(); ++w) {
            const std::int32_t field = resolver.get(u.fieldWrites[w].target).field;
            if (field >= 0 && textField(field)) into.writes.emplace_back(field, w);
        }
    }

    void enter(std::size_t n) {
        state_ = &states_[n];
        u_ = state_->unit;
        resolver_ = std::make_unique<Resolver>(program_, *u_);
        fixupFunction_.assign(u_->fixups.size(), values::kNoFunction);
        // Outer methods come first: a nested one's calls overwrite its run.
        for (std::size_t k = 0; k < u_->functions.size(); ++k)
            for (std::uint32_t i = u_->functions[k].firstFixup; i < u_->functions[k].endFixup && i < u_->fixups.size(); ++i)
                fixupFunction_[i] = state_->ids[k];
        callFixup_.clear();
        for (std::uint32_t i = 0; i < u_->fixups.size(); ++i)
            if (u_->fixups[i].kind == Fixup::kMethod) callFixup_.emplace(u_->fixups[i].ref, i);
        lines();
    }
    void leave() {
        resolver_.reset();
        fixupFunction_ = {};
        callFixup_ = {};
        line_ = {};
    }

    void push(std::uint32_t unit, Work w) { states_[unit].pending.push_back(std::move(w)); }

    void need(FunctionId fn) {
        if (fn < 0 || needed_[static_cast<std::size_t>(fn)]) return;
        needed_[static_cast<std::size_t>(fn)] = 1;
        const auto f = static_cast<std::size_t>(fn);
        for (std::uint32_t i = callStart_[f]; i < callStart_[f + 1]; ++i)
            push(callSites_[i].unit, Work{Work::kCall, callSites_[i].index, 0, {}});
    }
    void needReturns(FunctionId fn) {
        if (fn < 0 || returned_[static_cast<std::size_t>(fn)]) return;
        returned_[static_cast<std::size_t>(fn)] = 1;
        const Where& w = located_[static_cast<std::size_t>(fn)];
        push(w.unit, Work{Work::kReturns, w.index, 0, {}});
    }
    void needSlot(std::int32_t field) {
        if (slotNeeded_[field]) return;
        slotNeeded_[field] = 1;
        const auto it = writes_.find(field);
        if (it == writes_.end()) return;
        for (const Where& w : it->second) push(w.unit, Work{Work::kWrite, w.index, 0, {}});
    }

    void process(const Work& w) {
        switch (w.kind) {
            case Work::kSink: {
                const FunctionId caller = fixupFunction_[w.at];
                const ExprId e = lower(u_->fixups[w.arg].ref, caller);
                flow_.sink(e, caller, w.reaches, values::Site{u_->path, line_[w.at]});
                u_->flowIds.emplace_back(w.arg, e);
                return;
            }
            case Work::kCall: {
                std::uint32_t end = w.at + 1;
                while (end < u_->fixups.size() && u_->fixups[end].kind == Fixup::kArgument) ++end;
                callAt(w.at, end);
                return;
            }
            case Work::kReturns: {
                const FunctionDecl& d = u_->functions[w.at];
                const FunctionId id = state_->ids[w.at];
                if (!d.textReturn || id == values::kNoFunction) return;
                for (const std::int32_t r : d.returns) flow_.addReturn(id, lower(r, id));
                return;
            }
            case Work::kWrite: {
                const FieldWrite& fw = u_->fieldWrites[w.at];
                const std::int32_t field = resolver_->get(fw.target).field;
                const FunctionId fn = fw.function >= 0 ? state_->ids[static_cast<std::size_t>(fw.function)] : values::kNoFunction;
                flow_.assign(slot(field), lower(fw.value, fn), fn);
                return;
            }
        }
    }

    // The line of each call fixup, in the order translate meets them.
    void lines() {
        line_.assign(u_->fixups.size(), 0);
        std::uint32_t next = 0;
        auto walk = [&](auto&& self, std::uint32_t first, std::uint32_t count) -> void {
            for (std::uint32_t i = first; i < first + count; ++i) {
                const PendingNode& n = u_->nodes[i];
                if (n.kind == frontend::kContainerNode) {
                    self(self, n.first, n.count);
                } else if (n.kind == frontend::kCallNode) {
                    if (next < line_.size()) line_[next] = n.line;
                    next += 1 + n.count;
                }
            }
        };
        for (const PendingStatement& s : u_->statements) walk(walk, s.first, s.count);
    }

    bool textField(std::int32_t field) const {
        const TypeRef& t = program_.fieldType(field);
        return !t.known() || mayHoldText(t.className);
    }

    values::SlotId slot(std::int32_t field) {
        const auto it = slots_.find(field);
        if (it != slots_.end()) return it->second;
        const values::SlotId s = flow_.slotFor("field#" + std::to_string(field));
        slots_.emplace(field, s);
        return s;
    }

    const FunctionRef* findIn(std::int32_t cls, std::string_view name, std::int32_t argc) const {
        const std::vector<Method>& list = methods_[static_cast<std::size_t>(cls)];
        const auto [first, end] = std::equal_range(list.begin(), list.end(), name, ByName{});
        for (auto it = first; it != end; ++it)
            if (it->ref.arity == argc) return &it->ref;
        for (auto it = first; it != end; ++it)
            if (it->ref.varargs && argc >= it->ref.arity - 1) return &it->ref;
        return nullptr;
    }

    // The declaration that a call on `cls` runs, then every scanned override below it.
    std::vector<const FunctionRef*> targets(std::int32_t cls, std::string_view name, std::int32_t argc,
                                            bool constructor) const {
        std::vector<const FunctionRef*> out;
        std::vector<std::int32_t> queue{cls};
        for (std::size_t i = 0; i < queue.size() && i < kMaxHierarchy; ++i) {
            if (const FunctionRef* f = findIn(queue[i], name, argc)) {
                out.push_back(f);
                break;
            }
            if (constructor) break;
            for (const std::int32_t s : program_.supertypes(queue[i]))
                if (std::find(queue.begin(), queue.end(), s) == queue.end()) queue.push_back(s);
        }
        if (out.empty() || constructor) return out;
        // A class low in the hierarchy (Object) has thousands of subclasses: a set, not a search.
        std::vector<std::int32_t> below = subclasses_[static_cast<std::size_t>(cls)];
        std::unordered_set<std::int32_t> seen(below.begin(), below.end());
        for (std::size_t i = 0; i < below.size() && i < kMaxHierarchy; ++i) {
            if (const FunctionRef* f = findIn(below[i], name, argc))
                if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
            for (const std::int32_t s : subclasses_[static_cast<std::size_t>(below[i])])
                if (seen.insert(s).second) below.push_back(s);
        }
        return out;
    }

    // The graph's calls of `callees` with the arguments of fixups [first, end);
    // the first is the call of the declaration. Returns the value: their merge.
    ExprId calls(const std::vector<const FunctionRef*>& callees, std::uint32_t first, std::uint32_t end, FunctionId caller,
                 ExprId* primary) {
        const FunctionRef& decl = *callees.front();
        std::vector<ExprId> args;
        for (std::uint32_t i = first; i < end; ++i) {
            const std::int32_t k = static_cast<std::int32_t>(i - first);
            const std::int32_t p = decl.varargs && k >= decl.arity ? decl.arity - 1 : k;
            const bool text = p >= 0 && p < 64 && (decl.textParameters >> p & 1u);
            args.push_back(text ? lower(u_->fixups[i].ref, caller) : unknown_);
        }
        std::vector<ExprId> each;
        for (const FunctionRef* f : callees) each.push_back(flow_.call(f->id, args, caller));
        *primary = each.front();
        return each.size() == 1 ? each.front() : flow_.merge(each);
    }

    // The configured calls' SQL arguments at a call fixup of `u`: work for it.
    void sinks(const JavaUnit& u, Resolver& resolver, std::uint32_t at, std::uint32_t end, std::vector<Work>& pending) const {
        const Fixup& f = u.fixups[at];
        if (!calls_ || f.kind != Fixup::kMethod) return;
        const Sym& s = u.syms[static_cast<std::size_t>(f.ref)];
        const auto it = calls_->find(std::string(u.text(s.text())));
        if (it == calls_->end()) return;
        const Resolved& r = resolver.get(f.ref);
        const auto argc = static_cast<std::int32_t>(end - at - 1);
        for (const frontend::SqlCall& c : it->second) {
            if (c.package != r.owner.package || c.className != r.owner.className) continue;
            if (c.argument < 1 || c.argument > argc) continue;
            std::string reaches = c.package.empty() ? c.className : c.package + "." + c.className;
            pending.push_back(Work{Work::kSink, at, at + static_cast<std::uint32_t>(c.argument), reaches + "." + it->first});
        }
    }

    // The scanned functions that a call fixup of `u` may run.
    std::vector<const FunctionRef*> callees(const JavaUnit& u, Resolver& resolver, std::uint32_t at, std::uint32_t end) const {
        const Fixup& f = u.fixups[at];
        const auto argc = static_cast<std::int32_t>(end - at - 1);
        if (f.kind == Fixup::kMethod) {
            const Resolved& r = resolver.get(f.ref);
            if (r.owner.cls == kNoClass) return {};
            return targets(r.owner.cls, u.text(u.syms[static_cast<std::size_t>(f.ref)].text()), argc, false);
        }
        std::int32_t cls = kNoClass;
        if (f.kind == Fixup::kConstructor) cls = resolver.get(f.ref).type.cls;
        else if (f.kind == Fixup::kSuperConstructor) cls = program_.superOf(program_.globalClass(u, f.ref)).cls;
        else if (f.kind == Fixup::kThisConstructor) cls = program_.globalClass(u, f.ref);
        if (cls == kNoClass) return {};
        return targets(cls, "<init>", argc, true);
    }

    // The graph's calls at a fixup, made once: their value (the merge of
    // every override's) and the declaration's call, which translate asks
    // whether it is a wrapper's.
    ExprId callAt(std::uint32_t at, std::uint32_t end) {
        const auto done = state_->calls.find(at);
        if (done != state_->calls.end()) return done->second.first;
        state_->calls.emplace(at, std::make_pair(unknown_, unknown_));  // a call inside its own arguments
        const std::vector<const FunctionRef*> fs = callees(*u_, *resolver_, at, end);
        if (fs.empty()) return unknown_;
        ExprId primary = kUnset;
        const ExprId v = calls(fs, at + 1, end, fixupFunction_[at], &primary);
        for (const FunctionRef* f : fs)
            if (f->textReturn) needReturns(f->id);
        state_->calls[at] = std::make_pair(v, primary);
        u_->flowIds.emplace_back(at, primary);
        return v;
    }

    ExprId parts(std::int32_t first, std::int32_t count, FunctionId fn, std::vector<ExprId>& out) {
        for (std::int32_t i = 0; i < count; ++i) out.push_back(lower(u_->parts[static_cast<std::size_t>(first + i)], fn));
        return out.empty() ? unknown_ : out.front();
    }

    ExprId lower(std::int32_t sym, FunctionId fn) {
        if (sym < 0 || static_cast<std::size_t>(sym) >= u_->syms.size()) return unknown_;
        auto& memo = state_->memo;
        if (const auto it = memo.find(sym); it != memo.end()) {
            childDepth_ = std::max(childDepth_, it->second.depth);
            childSize_ = std::min(kMaxLowerSize + 1, childSize_ + it->second.size);
            return it->second.expr;
        }
        memo[sym] = Memo{unknown_, 1, 1};  // a symbol that reaches itself is not followed round
        const std::uint16_t outerDepth = childDepth_;
        const std::uint32_t outerSize = childSize_;
        childDepth_ = 0;
        childSize_ = 0;
        ExprId e = compute(sym, fn);
        std::uint16_t depth = static_cast<std::uint16_t>(childDepth_ + 1);
        std::uint32_t size = childSize_ + 1;
        if (depth > kMaxLowerDepth || size > kMaxLowerSize) e = unknown_, depth = 1, size = 1;
        memo[sym] = Memo{e, depth, size};
        childDepth_ = std::max(outerDepth, depth);
        childSize_ = std::min(kMaxLowerSize + 1, outerSize + size);
        return e;
    }

    ExprId compute(std::int32_t sym, FunctionId fn) {
        const Sym s = u_->syms[static_cast<std::size_t>(sym)];
        switch (s.kind) {
            case SymKind::kLiteral: return flow_.text(u_->text(s.text()));
            case SymKind::kConcat: {
                const Resolved& r = resolver_->get(sym);
                if (fullyKnown(r.value)) return flow_.text(*r.value.text.value());
                std::vector<ExprId> operands;
                parts(s.a, s.b, fn, operands);
                return flow_.concat(operands);
            }
            case SymKind::kLocal: {
                if (s.b != kNoSym) return lower(s.b, fn);
                const Local& l = u_->locals[static_cast<std::size_t>(s.a)];
                if (l.parameter >= 0 && fn != values::kNoFunction) {
                    need(fn);
                    return flow_.parameter(fn, l.parameter);
                }
                return unknown_;
            }
            case SymKind::kName:
            case SymKind::kField: {
                const Resolved& r = resolver_->get(sym);
                if (fullyKnown(r.value)) return flow_.text(*r.value.text.value());
                if (r.field >= 0 && textField(r.field)) {
                    needSlot(r.field);
                    return flow_.slot(slot(r.field));
                }
                return unknown_;
            }
            case SymKind::kCall: {
                const auto at = callFixup_.find(sym);
                if (at == callFixup_.end()) return unknown_;
                std::uint32_t end = at->second + 1;
                while (end < u_->fixups.size() && u_->fixups[end].kind == Fixup::kArgument) ++end;
                return callAt(at->second, end);
            }
            case SymKind::kCast: return s.b == kNoSym ? unknown_ : lower(s.b, fn);
            case SymKind::kMerge: {
                std::vector<ExprId> alternatives;
                parts(s.a, s.b, fn, alternatives);
                return flow_.merge(alternatives);
            }
            case SymKind::kOp: return operation(s, fn);
            default: return unknown_;
        }
    }

    ExprId operation(const Sym& s, FunctionId fn) {
        const std::string_view what = u_->text(s.text());
        std::vector<ExprId> operands;
        parts(s.a, s.b, fn, operands);
        if (what == op::kHole) return hole_;
        if (what == op::kList) return flow_.list(operands);
        if (operands.empty()) return unknown_;
        const std::vector<ExprId> rest(operands.begin() + 1, operands.end());
        if (what == op::kPrintf) return flow_.printf(operands[0], rest);
        if (what == op::kBraces) return flow_.braces(operands[0], rest);
        if (what == op::kElements) {
            // A field's elements are its value: a slot's value is already the
            // merge of every element it was given, and evaluating it is safe
            // from cycles (a field given an element read from itself), which
            // walking its assignments as a collection is not.
            const SymKind held = u_->syms[static_cast<std::size_t>(u_->parts[static_cast<std::size_t>(s.a)])].kind;
            if (held == SymKind::kName || held == SymKind::kField) return operands[0];
            return flow_.elements(operands[0]);
        }
        if (what == op::kJoin) return flow_.join(operands[0], rest.size() == 1 ? rest[0] : flow_.list(rest));
        if (what == op::kSplit && s.b == 2) {
            const Sym& sep = u_->syms[static_cast<std::size_t>(u_->parts[static_cast<std::size_t>(s.a + 1)])];
            return flow_.split(operands[0], u_->text(sep.text()));
        }
        return unknown_;
    }
};

}  // namespace

void lowerProgram(const Program& program, const std::vector<JavaUnit*>& units, const frontend::SqlCalls* calls,
                  values::Flow& flow, unsigned threads, const std::function<void()>& beside) {
    Lowerer lowerer(program, flow, calls);
    if (beside && threads > 1) {
        // The task keeps the calling thread, which holds its memory from
        // before: on a fresh thread the JDK's fold took 50 to 59 ms in place
        // of 35 to 43. The declarations make do with one thread fewer, so
        // that their workers never push it off its core.
        std::thread declaring([&] { lowerer.declare(units, threads - 1); });
        beside();
        declaring.join();
    } else {
        if (beside) beside();
        lowerer.declare(units, threads);
    }
    lowerer.index(threads);
    lowerer.run();
    flow.solve([&lowerer](FunctionId id) { return lowerer.name(id); });
}

std::vector<frontend::WrapperInfo> javaWrappers(const values::Flow& flow) {
    std::vector<frontend::WrapperInfo> out;
    for (const values::Wrapper& w : flow.wrappers())
        out.push_back(frontend::WrapperInfo{w.name, w.parameter, w.reaches, w.site.file, w.site.line});
    return out;
}

}  // namespace scanner::java
