/*
 * Turns resolved Go units into nodes of the value-flow graph, with the texts that reach configured
 * SQL calls as its sinks. A first pass over the units records what may be assigned to fields and
 * package variables; a second visits each unit's statements and lowers the SQL arguments and the
 * calls of scanned functions. Meeting a function or slot for the first time merely queues it, and
 * drain() later lowers its returns or assignments, which may queue more. The index has to be
 * complete before the first expression is lowered, because a slot is judged and filled from its
 * sources once. Lowered expressions are memoized per unit, so an expression shared by many uses
 * costs one computation.
 */
#include "scanner/go/Lower.h"

#include <algorithm>
#include <deque>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scanner/frontend/FreedMemory.h"
#include "scanner/go/Packages.h"
#include "scanner/go/Resolve.h"
#include "scanner/go/Strings.h"

namespace scanner::go {
namespace {

namespace fe = scanner::frontend;
using values::ExprId;
using values::FunctionId;
using values::SlotId;
using values::kNoFunction;

// Deeper chains of values than this are not followed: real code stays far
// below, and the walk's stack stays bounded.
constexpr int kMaxDepth = 400;
// Parts of one concatenation followed through a local's appends.
constexpr std::size_t kMaxParts = 4096;
// Expressions of units visited between two hand-backs of freed pages.
constexpr std::size_t kTrimEveryVisitedExprs = 1u << 16;
// Joins of branches that depend on a parameter, nested, before the join is
// kept in a slot (evaluated once, for every caller alike) so that a chain of
// branches costs linear time.
constexpr std::uint8_t kMaxMergeNesting = 4;

// The match is on the name alone, so []int is ruled out together with int. `byte` is absent
// because []byte does hold text; mayCarryText() tells the two apart by the element count.
constexpr std::string_view kNoText[] = {"bool",    "int",     "int8",      "int16",      "int32",   "int64",
                                        "uint",    "uint8",   "uint16",    "uint32",     "uint64",  "uintptr",
                                        "float32", "float64", "complex64", "complex128", "error",   "rune"};

// Whether a value of type `t` may carry a text: strings, byte slices, any,
// slices and maps of them, named types of the package that are no struct
// or interface. Types of other packages (context.Context, *sql.DB) do not.
bool mayCarryText(const GoUnit& u, const TypeRef& t) {
    if (!t.qualifier.empty()) return false;
    std::string_view name = u.text(t.name);
    if (std::find(std::begin(kNoText), std::end(kNoText), name) != std::end(kNoText)) return false;
    if (name == "byte" && t.elements == 0) return false;
    // A name the package does not declare, such as string or any, is not found here and counts as
    // text. Without a package there is nothing to look up, and the name is accepted likewise.
    if (u.package) {
        auto it = u.package->types.find(name);
        if (it != u.package->types.end() && (!it->second.decl->fields.empty() || it->second.decl->isInterface))
            return false;
    }
    return true;
}

// Only the first result decides: a function returning (string, error) qualifies, one returning
// (int, string) does not.
bool returnsText(const GoUnit& u, const Function& f) { return !f.results.empty() && mayCarryText(u, f.results[0]); }

// One parameter that may carry text is enough. The unit must be the one that declares `f`, since
// the types' names are read from its text and looked up in its package.
bool takesText(const GoUnit& u, const Function& f) {
    for (const TypeRef& t : f.parameters)
        if (mayCarryText(u, t)) return true;
    return false;
}

// A package variable that //go:embed fills (an embed.FS read with ReadFile).
bool embedded(const GoUnit& u, const Expr& e) {
    // A local of the same name hides the package variable, so a name bound to a local is turned
    // away before the package is asked.
    if (e.kind != ExprKind::Name || e.local() >= 0 || !u.package) return false;
    auto it = u.package->values.find(u.text(e.name));
    return it != u.package->values.end() && it->second.decl->embedded;
}

// A unit without a package falls back to its path, so that functions of the same name in two such
// units keep different keys.
std::string packageKey(const GoUnit& u) { return u.package ? u.package->key : u.path; }

// Holds the state of one run over a program. The graph and the configured calls are held by
// reference and must outlive it, and the units must stay in place, since pointers to them and
// their functions serve as keys.
class Lowering {
public:
    // The unknown and the hole node are fetched once and shared by the expressions that lower to
    // them. Unknown marks a value that could not be followed; a hole stands for a stretch of text
    // that is not known.
    Lowering(values::Flow& flow, const fe::SqlCalls& calls)
        : flow_(flow), calls_(calls), unknown_(flow.unknown()), hole_(flow.hole()) {}

    void run(const std::vector<GoUnit*>& units) {
        units_.assign(units.begin(), units.end());
        // All units are indexed before the first is lowered: an assignment in the last unit may
        // feed a field read in the first, and a slot that has been drained is not filled again.
        for (GoUnit* u : units) indexSlots(*u);
        std::size_t sinceTrim = 0;
        for (GoUnit* u : units) {
            Resolver r(*u);
            for (const Statement& s : u->statements) {
                FunctionId fn = statementFunction(*u, s.function);
                for (std::uint32_t i = 0; i < s.count; ++i) visit(*u, r, u->lists[s.first + i], fn, s.function, 0);
            }
            // Empties both queues before the next unit starts. This can lower expressions of other
            // units too, and those get memo entries but no place in this unit's kept ids.
            drain();
            // Only the visit of a unit's own statements keeps its ids.
            keepIds(*u);
            // The graph's vectors double as it grows, and the blocks they
            // leave would be made resident again by what comes next: they go back.
            sinceTrim += u->exprs.size();
            // With units of 40000 expressions, the first leaves the count below 65536, the second
            // brings it to 80000, and the pages go back and the count restarts at zero.
            if (sinceTrim >= kTrimEveryVisitedExprs) {
                frontend::returnFreedMemory();
                sinceTrim = 0;
            }
        }
    }

private:
    // The graph id of an expression with the facts its users need about it, kept beside the id so
    // that a join or a list need not walk the graph to learn them.
    struct Lowered {
        ExprId id = values::kNoExpr;
        bool parameter = false;    // carries a parameter of its function
        std::uint8_t merges = 0;   // joins nested in it that carry one
        // Reads a slot as a collection: the graph walks a collection's slots
        // without a cache, so a slot's own value or one that is walked as a
        // collection must not be one, or fields that hold each other never end.
        bool slotty = false;
    };
    // One value a slot may be given. `function` indexes the unit's functions and is -1 for a
    // package variable's declaration; `append` marks an assignment that adds to the old value
    // instead of replacing it.
    struct Source {
        const GoUnit* unit;
        Id value;
        std::int32_t function;
        bool append;
    };

    values::Flow& flow_;
    const fe::SqlCalls& calls_;
    ExprId unknown_, hole_;
    // Each of a program's lowered expressions has an entry until lowering
    // ends: nodes from a pool of their own, without a block's header each,
    // and handed back together.
    std::pmr::unsynchronized_pool_resource memoPool_;
    // Keyed by unit first, because expression ids are indexes into one unit's vector. It must be
    // declared after the pool: members are destroyed in reverse order, and the nodes have to go
    // before the memory they live in.
    std::pmr::unordered_map<const GoUnit*, std::pmr::unordered_map<Id, Lowered>> memo_{&memoPool_};
    // The unit being visited's graph ids and configured calls' arguments,
    // each id's last given last; the unit's own sorted vectors once it is done.
    std::vector<std::pair<Id, ExprId>> keep_;
    std::vector<Id> sqlArguments_;
    // Keyed by address, so the units' function vectors must not be resized while lowering runs. An
    // entry also means that the function's returns have been considered for the queue.
    std::unordered_map<const Function*, FunctionId> functions_;
    std::deque<std::pair<const GoUnit*, const Function*>> pendingFunctions_;
    // Written while indexing and only read afterwards, which is why drain() can hold an iterator
    // into it while it lowers the sources.
    std::unordered_map<std::string, std::vector<Source>> slotSources_;
    struct Slot {
        SlotId id;
        bool plain;  // see plainSlot
    };
    // An entry is made when a slot is first read, and its key is queued at the same moment. A slot
    // that no lowered expression reads is therefore never filled.
    std::unordered_map<std::string, Slot> slots_;
    std::deque<std::string> pendingSlots_;
    std::vector<const GoUnit*> units_;
    std::string filling_;  // the slot whose assignments drain() lowers
    std::unordered_map<std::string, std::vector<Declared<Function>>> methods_;
    bool methodsIndexed_ = false;

    Lowered unknown() const { return {unknown_, false, 0}; }

    // Gives a function's graph id, creating it on first request: method Find of Repo in package
    // key db becomes "db.Repo.Find". The returns are queued rather than lowered here, so a
    // function that calls itself finds its id ready instead of recursing without end.
    FunctionId functionId(const GoUnit& u, const Function& f) {
        auto it = functions_.find(&f);
        if (it != functions_.end()) return it->second;
        std::string key = packageKey(u) + ".";
        if (!f.receiver.empty()) key.append(u.text(f.receiver)).append(".");
        key.append(u.text(f.name));
        FunctionId id = flow_.function(key, static_cast<std::int32_t>(f.parameters.size()), key);
        functions_.emplace(&f, id);
        if (returnsText(u, f)) pendingFunctions_.emplace_back(&u, &f);
        return id;
    }

    FunctionId statementFunction(const GoUnit& u, std::int32_t index) {
        // The sign is tested before the cast, since a negative index would become a huge unsigned
        // one. Code outside any function belongs to kNoFunction.
        if (index < 0 || static_cast<std::size_t>(index) >= u.functions.size()) return kNoFunction;
        return functionId(u, u.functions[static_cast<std::size_t>(index)]);
    }

    // A field's slot: "f pkg.Type.field"; a package variable's: "v pkg.name".
    static std::string fieldKey(std::string_view package, std::string_view type, std::string_view field) {
        std::string key = "f ";
        key.append(package).append(".").append(type).append(".").append(field);
        return key;
    }
    // The leading letter and space keep the kinds of slots apart: field c of type b in package a
    // and variable c of a package keyed a.b would otherwise share the key "a.b.c".
    static std::string variableKey(std::string_view package, std::string_view name) {
        std::string key = "v ";
        key.append(package).append(".").append(name);
        return key;
    }

    // Reads a slot, creating and queuing it on first use. The result is not marked as carrying a
    // parameter, because a slot has one value for every caller.
    Lowered slot(const std::string& key) {
        // While drain() fills this slot, a read of it gives a hole, which cuts the cycle. At other
        // times `filling_` is empty and equals no key, as keys start with a letter and a space.
        if (key == filling_) return {hole_, false, 0};
        auto it = slots_.find(key);
        if (it == slots_.end()) {
            // Whether the slot is plain is settled here once, from the sources alone, so it does
            // not depend on how far the slot has been filled.
            it = slots_.emplace(key, Slot{flow_.slotFor(key), plainSlot(key)}).first;
            pendingSlots_.push_back(key);
        }
        return {flow_.slot(it->second.id), false, 0, !it->second.plain};
    }

    // A slot given only literal lists of texts ([]string{"a", "b"}) or texts:
    // walked as a collection it ends at once, so a join keeps its parts.
    bool plainSlot(const std::string& key) const {
        auto it = slotSources_.find(key);
        // A slot without sources has nothing to walk and counts as plain.
        if (it == slotSources_.end()) return true;
        for (const Source& src : it->second) {
            const GoUnit& u = *src.unit;
            // Locals are followed to the value they stand for, so q := "a"; s.q = q still counts
            // as a literal. The walk can end in kUnknownValue instead of an index, hence the bound
            // check that follows.
            Id v = through(u, src.value);
            if (v >= u.exprs.size()) return false;
            const Expr& x = u.exprs[v];
            if (x.kind == ExprKind::String) continue;
            if (x.kind != ExprKind::Composite) return false;
            for (std::uint32_t i = 0; i < x.count; ++i) {
                const Expr& el = u.exprs[u.lists[x.first + i]];
                // A keyed element keeps its value in `operand`; an unkeyed one is the value
                // itself.
                const Expr& value = el.kind == ExprKind::Other && el.operand != kNone ? u.exprs[el.operand] : el;
                if (value.kind != ExprKind::String) return false;
            }
        }
        return true;
    }

    // `l` as something the graph may walk as a collection.
    ExprId walkable(const Lowered& l) { return l.slotty ? flow_.concat({l.id}) : l.id; }

    void addSource(std::string key, Source s) { slotSources_[std::move(key)].push_back(s); }

    // What every slot may be given: package variables' declarations and
    // assignments, fields' assignments and composite literals.
    void indexSlots(const GoUnit& u) {
        if (!u.package) return;
        Resolver r(u);
        // A declaration is a source only if the variable is also assigned somewhere. One that is
        // never assigned has no slot: global() lowers its initializer directly.
        for (const Value& v : u.globals)
            if (v.single && v.init != kNone && u.package->assigned.count(u.text(v.name)))
                addSource(variableKey(u.package->key, u.text(v.name)), {&u, v.init, -1, false});
        for (const Assignment& a : u.assignments) {
            const Expr& t = u.exprs[a.target];
            std::string key;
            if (t.kind == ExprKind::Name) {
                if (u.package->values.count(u.text(t.name))) key = variableKey(u.package->key, u.text(t.name));
            } else if (t.operand != kNone) {
                // Tells pkg.Name = v from x.field = v: an operand that names an import makes the
                // target a package variable, anything else is tried as a field of a scanned type.
                int imp = r.importOf(u, u.exprs[t.operand]);
                if (imp >= 0) {
                    auto i = static_cast<std::size_t>(imp);
                    // An import without a scanned package yields no key, and the assignment is
                    // dropped, as nothing would read that slot.
                    if (i < u.importPackages.size() && u.importPackages[i])
                        key = variableKey(u.importPackages[i]->key, u.text(t.name));
                } else if (auto type = r.typeOf(t.operand); type && type->scanned && !type->elements) {
                    key = fieldKey(type->package, type->name, u.text(t.name));
                }
            }
            if (!key.empty()) addSource(std::move(key), {&u, a.value, a.function, a.append});
        }
        for (const Statement& s : u.statements)
            for (std::uint32_t i = 0; i < s.count; ++i) composites(u, r, u.lists[s.first + i], s.function, 0);
    }

    // The fields that composite literals of scanned struct types set.
    void composites(const GoUnit& u, const Resolver& r, Id e, std::int32_t function, int depth) {
        // Literals nested deeper than the limit add no sources. kNone and kUnknownValue are no
        // indexes and must be turned away before `exprs` is read.
        if (e == kNone || e == kUnknownValue || depth > kMaxDepth) return;
        const Expr& x = u.exprs[e];
        if (x.kind == ExprKind::Composite && !u.typeOf(x).name.empty()) {
            auto t = r.typeOf(e);
            const Declared<TypeDecl>* d = nullptr;
            if (t && t->scanned && !t->elements) {
                auto it = t->scanned->types.find(t->name);
                if (it != t->scanned->types.end()) d = &it->second;
            }
            if (d && !d->decl->fields.empty()) {
                const std::vector<Field>& fields = d->decl->fields;
                for (std::uint32_t i = 0; i < x.count; ++i) {
                    const Expr& el = u.exprs[u.lists[x.first + i]];
                    // User{Name: n} arrives as an element named Name with operand n. In the
                    // positional form Pair{"a", "b"}, element i goes to field i, and the field's
                    // name is read from the unit that declares the type, since its span points
                    // into that unit's text.
                    if (el.kind == ExprKind::Other && !el.name.empty() && el.operand != kNone) {
                        addSource(fieldKey(t->package, t->name, u.text(el.name)), {&u, el.operand, function, false});
                    } else if (x.count == fields.size() && el.kind != ExprKind::Other) {
                        // Positional: only when no element was left out, so that positions hold.
                        addSource(fieldKey(t->package, t->name, d->unit->text(fields[i].name)),
                                  {&u, u.lists[x.first + i], function, false});
                    }
                }
            }
        }
        switch (x.kind) {
            case ExprKind::Selector:
            case ExprKind::Indirect:
            case ExprKind::Assert:
            case ExprKind::Convert: composites(u, r, x.operand, function, depth + 1); break;
            case ExprKind::Concat:
                composites(u, r, x.operand, function, depth + 1);
                composites(u, r, x.right, function, depth + 1);
                break;
            case ExprKind::Call:
            case ExprKind::Index:
            case ExprKind::Composite:
            case ExprKind::Other:
                // For a struct literal this descends into the same elements again, now looking for
                // literals inside them: Outer{In: Inner{Q: q}} sets both Outer.In and Inner.Q.
                for (std::uint32_t i = 0; i < x.count; ++i) composites(u, r, u.lists[x.first + i], function, depth + 1);
                break;
            default: break;
        }
    }

    // The calls of a statement's expressions: configured SQL calls become
    // sinks, calls of scanned functions go into the graph.
    void visit(const GoUnit& u, const Resolver& r, Id e, FunctionId fn, std::int32_t function, int depth) {
        if (e == kNone || e == kUnknownValue || depth > kMaxDepth) return;
        const Expr& x = u.exprs[e];
        switch (x.kind) {
            case ExprKind::Call: {
                // The callee is visited as well as the arguments, so in a().b(c()) the inner calls
                // a and c enter the graph before b is handled.
                if (x.operand != kNone) visit(u, r, x.operand, fn, function, depth + 1);
                for (std::uint32_t i = 0; i < x.count; ++i) visit(u, r, u.lists[x.first + i], fn, function, depth + 1);
                call(u, r, e, fn);
                return;
            }
            case ExprKind::Selector:
            case ExprKind::Indirect:
            case ExprKind::Assert:
            case ExprKind::Convert: visit(u, r, x.operand, fn, function, depth + 1); return;
            case ExprKind::Concat:
                visit(u, r, x.operand, fn, function, depth + 1);
                visit(u, r, x.right, fn, function, depth + 1);
                return;
            case ExprKind::Index:
                visit(u, r, x.operand, fn, function, depth + 1);
                [[fallthrough]];
            case ExprKind::Composite:
            case ExprKind::Other:
                for (std::uint32_t i = 0; i < x.count; ++i) visit(u, r, u.lists[x.first + i], fn, function, depth + 1);
                return;
            default: return;
        }
    }

    // Makes one call expression known to the graph, as a sink if it is configured and as a call if
    // its target is scanned. The overload further down computes a call's value instead.
    void call(const GoUnit& u, const Resolver& r, Id e, FunctionId fn) {
        const Expr& x = u.exprs[e];
        if (x.operand == kNone) return;
        const Expr& callee = u.exprs[x.operand];
        if (callee.kind == ExprKind::Selector || callee.kind == ExprKind::Name) {
            std::string_view method = u.text(callee.name);
            auto it = calls_.find(std::string(method));
            // The cheap lookup by name comes first, and the call is resolved only when some
            // configured call has that name. Package and class must then match too, so an
            // unrelated method called Query is no sink.
            if (it != calls_.end()) {
                ResolvedCall rc = r.resolveCall(e);
                for (const fe::SqlCall& c : it->second) {
                    if (rc.shape != CallShape::Call || c.package != rc.owner.package ||
                        c.className != rc.owner.className || c.argument < 1 ||
                        static_cast<std::uint32_t>(c.argument) > x.count)
                        continue;
                    // Configured positions count from 1: for argument 2 of db.QueryContext(ctx, q)
                    // this reads the list entry at first + 1, which is q. The checks above ensure
                    // 1 <= argument <= count.
                    Id arg = u.lists[x.first + static_cast<std::uint32_t>(c.argument) - 1];
                    // An argument passed as xs... is a whole list, so it cannot stand for the one
                    // text at this position.
                    if (u.exprs[arg].variadic) continue;
                    Lowered l = lower(u, arg, fn, 0);
                    // Describes where the text ends up, as package.Class.method, or package.method
                    // when the entry has no class.
                    std::string reaches = c.package;
                    if (!c.className.empty()) reaches.append(".").append(c.className);
                    reaches.append(".").append(method);
                    flow_.sink(l.id, fn, std::move(reaches), values::Site{u.path, x.pos.line()});
                    keep_.emplace_back(arg, l.id);
                    sqlArguments_.push_back(arg);
                    // The first matching entry wins, so a call gets at most one sink even if it is
                    // configured twice.
                    break;
                }
            }
        }
        Declared<Function> d = r.calledFunction(e);
        // Lowered even when the result is discarded, so that the arguments still reach the
        // callee's parameters. If an SQL call already lowered this expression as its argument, the
        // memo returns the same id.
        if (d.decl && (takesText(*d.unit, *d.decl) || returnsText(*d.unit, *d.decl))) keep_.emplace_back(e, lower(u, e, fn, 0).id);
    }

    // Moves the ids gathered during the visit into the unit, sorted for lookup by expression. The
    // sort is stable and the last entry of equal ids stays: (7,a), (3,b), (7,c) becomes (3,b),
    // (7,c).
    void keepIds(GoUnit& u) {
        std::stable_sort(keep_.begin(), keep_.end(),
                         [](const std::pair<Id, ExprId>& a, const std::pair<Id, ExprId>& b) { return a.first < b.first; });
        u.flowIds.clear();
        for (std::size_t i = 0; i < keep_.size(); ++i)
            if (i + 1 == keep_.size() || keep_[i + 1].first != keep_[i].first) u.flowIds.push_back(keep_[i]);
        u.flowIds.shrink_to_fit();
        std::sort(sqlArguments_.begin(), sqlArguments_.end());
        u.sqlArguments.assign(sqlArguments_.begin(), std::unique(sqlArguments_.begin(), sqlArguments_.end()));
        // Both buffers are shared by all units and must be empty before the next unit's visit.
        keep_.clear();
        sqlArguments_.clear();
    }

    void drain() {
        // Lowering a return or a source may queue further functions and slots, so the loop runs
        // until both queues are empty. It ends because a function or slot is queued just once, on
        // first sight.
        while (!pendingFunctions_.empty() || !pendingSlots_.empty()) {
            if (!pendingFunctions_.empty()) {
                auto [u, f] = pendingFunctions_.front();
                pendingFunctions_.pop_front();
                FunctionId id = functions_.at(f);
                // Returns are lowered under the function's own id, so a parameter in them refers
                // to that function and can be bound by its callers.
                for (Id ret : f->returns) flow_.addReturn(id, lower(*u, ret, id, 0).id);
                continue;
            }
            // The key is taken out before anything is lowered, since lowering can push to this
            // queue.
            std::string key = std::move(pendingSlots_.front());
            pendingSlots_.pop_front();
            SlotId s = slots_.at(key).id;
            auto it = slotSources_.find(key);
            if (it == slotSources_.end()) continue;
            // A slot that its own assignments read (s.q += x, s.q = s.q + x)
            // would grow by a round of the graph's fixpoint each time: there
            // it reads as a hole, and an append adds to the plain assignments.
            filling_ = key;
            // A companion slot that receives the assignments but not the appends. With s.q = "a"
            // and s.q += "b", the slot holds "a" and "ab" while the companion holds just "a", so
            // an append does not feed on its own result.
            SlotId plain = flow_.slotFor(key + " plain");
            for (const Source& src : it->second) {
                // The same slot can be assigned from many units and functions, so each source is
                // lowered in its own unit and under its own function.
                FunctionId fn = statementFunction(*src.unit, src.function);
                Lowered v = lower(*src.unit, src.value, fn, 0);
                if (src.append) {
                    flow_.assign(s, flow_.concat({flow_.slot(plain), v.id}), fn);
                } else {
                    flow_.assign(s, walkable(v), fn);
                    flow_.assign(plain, walkable(v), fn);
                }
            }
            // From here on a read of this slot, for instance from another slot's sources, gives
            // the slot itself again and not a hole.
            filling_.clear();
        }
    }

    // The way into the graph for an expression, with the memo in front of compute(). The memo key
    // leaves out `fn`, so callers must pass the function the expression belongs to.
    Lowered lower(const GoUnit& u, Id e, FunctionId fn, int depth) {
        // This answer is not memoized: an expression cut off at the end of a long chain can still
        // be lowered when it is reached by a shorter one.
        if (e == kNone || e == kUnknownValue || depth > kMaxDepth) return unknown();
        {
            auto& memo = memo_[&u];
            auto it = memo.find(e);
            if (it != memo.end()) return it->second;
        }
        Lowered l = compute(u, e, fn, depth);
        // The entry is looked up afresh because compute() comes back through lower() and inserts
        // into the same maps, which may rehash them and invalidate iterators.
        memo_[&u][e] = l;
        return l;
    }

    // A node built from parts carries a parameter if one of them does, and takes the deepest
    // nesting of joins: parts with 1 and 3 give 3. `slotty` is not passed on, since the new node
    // is not itself a slot.
    static Lowered combine(ExprId id, const std::vector<Lowered>& parts) {
        Lowered l{id, false, 0};
        for (const Lowered& p : parts) {
            l.parameter = l.parameter || p.parameter;
            l.merges = std::max(l.merges, p.merges);
        }
        return l;
    }

    // Lowers the expressions in order and appends their ids to `ids`. The result has the combined
    // flags but no id; the caller builds the node and sets it.
    Lowered many(const GoUnit& u, const std::vector<Id>& es, FunctionId fn, int depth, std::vector<ExprId>& ids) {
        std::vector<Lowered> parts;
        for (Id e : es) {
            parts.push_back(lower(u, e, fn, depth + 1));
            ids.push_back(parts.back().id);
        }
        return combine(values::kNoExpr, parts);
    }

    // The value expression a local's use stands for, or the use itself.
    Id through(const GoUnit& u, Id e) const {
        // For q := "a"; r := q a use of r leads to the literal "a". The step count is bounded, so
        // locals that refer to each other cannot hold the loop forever.
        for (int i = 0; i < kMaxDepth && e < u.exprs.size(); ++i) {
            const Expr& x = u.exprs[e];
            if (x.kind != ExprKind::Name || x.local() < 0) return e;
            if (x.right == kUnknownValue) return kUnknownValue;
            if (x.right != kNone) {
                e = x.right;
                continue;
            }
            const Value& v = u.locals[static_cast<std::size_t>(x.local())];
            // A parameter, a loop's element, or a local without a single initializer has no one
            // expression behind it, so the use itself is returned.
            if (v.parameter >= 0 || v.element || !v.single || v.init == kNone) return e;
            e = v.init;
        }
        return e;
    }

    // True for the built-in append only: a local or a package function of that name hides it, and
    // such a call is handled as an ordinary one.
    bool isAppend(const GoUnit& u, const Expr& x) const {
        if (x.kind != ExprKind::Call || x.operand == kNone || x.count == 0) return false;
        const Expr& callee = u.exprs[x.operand];
        return callee.kind == ExprKind::Name && callee.local() < 0 && u.text(callee.name) == "append" &&
               !(u.package && u.package->functions.count("append"));
    }

    // The elements of a slice built by literals and appends, in order.
    bool listElements(const GoUnit& u, Id e, FunctionId fn, int depth, std::vector<Lowered>& out) {
        // A false result may leave some elements in `out`, so the caller has to discard them, as
        // list() does.
        if (depth > kMaxDepth) return false;
        e = through(u, e);
        if (e >= u.exprs.size()) return false;
        const Expr& x = u.exprs[e];
        if (x.kind == ExprKind::Name && x.local() >= 0) {
            const Value& v = u.locals[static_cast<std::size_t>(x.local())];
            // A slice declared without a value is an empty list, which succeeds without adding
            // elements. This is the usual start of a chain of appends.
            return x.right == kNone && v.init == kNone && v.parameter < 0 && v.type.elements > 0;  // var xs []string
        }
        if (x.kind == ExprKind::Composite) {
            if (!u.typeOf(x).name.empty() && u.typeOf(x).elements == 0) return false;  // a struct, not a slice
            for (std::uint32_t i = 0; i < x.count; ++i) {
                const Expr& el = u.exprs[u.lists[x.first + i]];
                Id value = el.kind == ExprKind::Other && el.operand != kNone ? el.operand : u.lists[x.first + i];
                out.push_back(lower(u, value, fn, depth + 1));
            }
            return true;
        }
        // A list joined with a hole is a list with unknown further elements: the known ones are
        // kept and one hole stands for the rest.
        if (x.kind == ExprKind::Concat && x.right != kNone && u.exprs[x.right].kind == ExprKind::Hole) {
            if (!listElements(u, x.operand, fn, depth + 1, out)) return false;
            out.push_back({hole_, false, 0});
            return true;
        }
        if (isAppend(u, x)) {
            // The first argument is the list being extended and its elements come first.
            // append(append(xs, "a"), "b") yields those of xs, then "a", then "b".
            if (!listElements(u, u.lists[x.first], fn, depth + 1, out)) return false;
            for (std::uint32_t i = 1; i < x.count; ++i) {
                Id a = u.lists[x.first + i];
                Lowered l = lower(u, a, fn, depth + 1);
                // For append(xs, ys...) the argument is a collection, so its elements are added
                // and not the collection itself.
                if (u.exprs[a].variadic) l = {flow_.elements(walkable(l)), l.parameter, l.merges, false};
                out.push_back(l);
            }
            return true;
        }
        return false;
    }

    Lowered list(const GoUnit& u, Id e, FunctionId fn, int depth, bool& ok) {
        std::vector<Lowered> elements;
        ok = listElements(u, e, fn, depth, elements);
        if (!ok) return unknown();
        std::vector<ExprId> ids;
        for (const Lowered& l : elements) ids.push_back(l.id);
        return combine(flow_.list(ids), elements);
    }

    // A part of a concatenation: an expression, or a part of a Sum.
    struct Part {
        Id e = kNone;
        std::uint32_t ofSum = kNone;  // the Sum `e`'s part; kNone: `e` itself
    };

    // As lower() gives the string literal that a Sum's part stands for.
    Lowered sumPart(const GoUnit& u, const Part& p, int depth) {
        // The depth test mirrors the one in lower(), so a Sum's part is cut off at the same depth
        // as the literal it stands for.
        const Span* s = depth > kMaxDepth ? nullptr : u.sumPart(u.exprs[p.e], p.ofSum);
        return s ? Lowered{flow_.text(u.text(*s)), false, 0} : unknown();
    }

    Lowered concat(const GoUnit& u, Id e, FunctionId fn, int depth) {
        // The parts in order, through the appends of locals (q += ...) and
        // into Sums, part by part as into the Concats they stand for, without recursion.
        std::vector<Part> parts, stack{{e}};
        while (!stack.empty() && parts.size() < kMaxParts) {
            const Part top = stack.back();
            stack.pop_back();
            Id at = top.ofSum != kNone ? kNone : top.e == e ? e : through(u, top.e);
            if (at < u.exprs.size() && u.exprs[at].kind == ExprKind::Concat) {
                // The right side is pushed first so that the left is popped first: (a + b) + c
                // leaves c, b, a on the stack and comes out as a, b, c.
                stack.push_back({u.exprs[at].right});
                stack.push_back({u.exprs[at].operand});
            } else if (at < u.exprs.size() && u.exprs[at].kind == ExprKind::Sum) {
                // Pushed from last to first for the same reason: part 0 ends up on top.
                for (std::uint32_t i = u.exprs[at].sumSize(); i-- > 0;) stack.push_back({at, i});
            } else {
                // The part is kept as it was used, not as the expression behind it, so that
                // lower() memoizes the result for that use.
                parts.push_back(top);
            }
        }
        std::vector<Lowered> lowered;
        std::vector<ExprId> ids;
        for (const Part& p : parts) {
            lowered.push_back(p.ofSum == kNone ? lower(u, p.e, fn, depth + 1) : sumPart(u, p, depth + 1));
            ids.push_back(lowered.back().id);
        }
        Lowered l = combine(values::kNoExpr, lowered);
        // Parts left over when the limit stops the loop are replaced by one hole, so the text is
        // seen to continue instead of ending early.
        if (!stack.empty()) ids.push_back(hole_);
        l.id = flow_.concat(ids);
        return l;
    }

    // Joins the values that different branches give. The result is either a plain join node or,
    // when the join carries no parameter or is nested too deep, a slot holding it.
    Lowered merge(const GoUnit& u, const Expr& x, Id e, FunctionId fn, int depth) {
        std::vector<Id> alternatives(u.lists.begin() + x.first, u.lists.begin() + x.first + x.count);
        std::vector<ExprId> ids;
        bool slotty = false;
        // `slotty` has to be gathered here because combine() drops it. The alternatives lowered
        // here are found in the memo by many().
        for (Id a : alternatives) slotty = slotty || lower(u, a, fn, depth + 1).slotty;
        Lowered l = many(u, alternatives, fn, depth, ids);
        l.id = flow_.merge(ids);
        l.slotty = slotty;
        // The count rises only for joins that carry a parameter. Four nested ones stay in the
        // graph as they are; the fifth goes from 4 to 5, exceeds the limit and is put in a slot.
        if (l.parameter && ++l.merges <= kMaxMergeNesting) return l;
        // Kept once in a slot, so that a chain of joins is evaluated in linear time.
        std::string key = "m " + u.path + " " + std::to_string(e);
        SlotId s = flow_.slotFor(key);
        flow_.assign(s, walkable(l), fn);
        // Clearing the flag and the count lets nesting start again from zero above this slot. The
        // slot is walked as a collection only if one of the alternatives could not be.
        return {flow_.slot(s), false, 0, slotty};
    }

    Lowered global(const Package* p, std::string_view name, int depth) {
        if (!p) return unknown();
        auto it = p->values.find(name);
        if (it == p->values.end()) return unknown();
        // The front end reads Go files only, not the files they embed.
        if (it->second.decl->embedded) return {hole_, false, 0};
        // An assigned variable can hold several values and is read through its slot, which
        // includes the declaration if it has a value of its own.
        if (p->assigned.count(name)) return slot(variableKey(p->key, name));
        const Value& v = *it->second.decl;
        if (!v.single || v.init == kNone) return unknown();
        // The initializer is lowered in the unit that declares the variable, where its ids are
        // valid, and under no function. Initializers that refer to each other stop at the depth
        // limit.
        return lower(*it->second.unit, v.init, kNoFunction, depth + 1);
    }

    // Computes one expression without looking at the memo. It expects a valid index, which lower()
    // has checked, and reaches operands through lower() so that they are memoized.
    Lowered compute(const GoUnit& u, Id e, FunctionId fn, int depth) {
        const Expr& x = u.exprs[e];
        switch (x.kind) {
            case ExprKind::String: return {flow_.text(u.text(x.name)), false, 0};
            case ExprKind::Literal: {
                const std::string_view written = u.text(x.text);
                // A rune reaches text by string(r) or WriteRune: as its character.
                if (!written.empty() && written.front() == '\'') return {flow_.text(decodeRune(written)), false, 0};
                return {flow_.text(written), false, 0};
            }
            case ExprKind::Hole: return {hole_, false, 0};
            case ExprKind::Concat: {
                bool ok = false;
                // A Concat ending in a hole may be either a list with unknown further elements or
                // a text with an unknown tail. The list is tried first, and if the left side is no
                // list, it is taken as text.
                if (x.right != kNone && u.exprs[x.right].kind == ExprKind::Hole) {
                    Lowered l = list(u, e, fn, depth, ok);
                    if (ok) return l;
                }
                return concat(u, e, fn, depth);
            }
            case ExprKind::Sum: return concat(u, e, fn, depth);
            case ExprKind::Merge: return merge(u, x, e, fn, depth);
            case ExprKind::Name: {
                if (x.local() < 0) return global(u.package, u.text(x.name), depth);
                // The use already knows the value that reaches it, which takes precedence over the
                // declaration. If that value is kUnknownValue, lower() answers with unknown.
                if (x.right != kNone) return lower(u, x.right, fn, depth + 1);
                const Value& v = u.locals[static_cast<std::size_t>(x.local())];
                if (v.parameter >= 0) {
                    // A parameter has a meaning only inside a function; without one there are no
                    // callers to bind it.
                    if (fn == kNoFunction) return unknown();
                    return {flow_.parameter(fn, v.parameter), true, 0};
                }
                if (v.element) {
                    // The variable of a range loop: its initializer is the collection, and the
                    // variable may be any of its elements.
                    Lowered over = lower(u, v.init, fn, depth + 1);
                    return {flow_.elements(walkable(over)), over.parameter, over.merges, false};
                }
                if (!v.single || v.init == kNone) {
                    bool ok = false;
                    // Not a single value, but a slice declared without one still counts as an
                    // empty list. Anything else is unknown.
                    Lowered l = list(u, e, fn, depth, ok);
                    return ok ? l : unknown();
                }
                return lower(u, v.init, fn, depth + 1);
            }
            case ExprKind::Selector: {
                if (x.operand == kNone) return unknown();
                Resolver r(u);
                int imp = r.importOf(u, u.exprs[x.operand]);
                if (imp >= 0) {
                    auto i = static_cast<std::size_t>(imp);
                    // For an import that was not scanned a null package is passed, and global()
                    // answers with unknown.
                    return global(i < u.importPackages.size() ? u.importPackages[i] : nullptr, u.text(x.name), depth);
                }
                auto t = r.typeOf(x.operand);
                if (!t || !t->scanned || t->elements) return unknown();
                std::string key = fieldKey(t->package, t->name, u.text(x.name));
                // A field nothing was recorded for is unknown; creating a slot would give one that
                // no assignment ever fills.
                if (!slotSources_.count(key)) return unknown();
                return slot(key);
            }
            case ExprKind::Call: return call(u, e, fn, depth);
            case ExprKind::Index: {
                // The index is not looked at: xs[0] and xs[i] both stand for any element of xs.
                Lowered over = lower(u, x.operand, fn, depth + 1);
                return {flow_.elements(walkable(over)), over.parameter, over.merges, false};
            }
            case ExprKind::Indirect:
            case ExprKind::Assert:
            case ExprKind::Convert: return lower(u, x.operand, fn, depth + 1);
            case ExprKind::Composite: {
                std::string_view type = u.text(u.typeOf(x).name);
                // A fresh builder or buffer is treated as a text, not as a list without elements,
                // so that String() and Bytes() on it give a text. It is recognized by the type's
                // name.
                if (u.typeOf(x).elements == 0 && (type == "Builder" || type == "Buffer")) return {flow_.text(""), false, 0};
                bool ok = false;
                Lowered l = list(u, e, fn, depth, ok);
                return ok ? l : unknown();
            }
            case ExprKind::Other:
                // A keyed element stands for its value; the key does not matter here.
                if (!x.name.empty() && x.operand != kNone) return lower(u, x.operand, fn, depth + 1);
                return unknown();
            default: return unknown();
        }
    }

    // Lowers the arguments from index `from` on, appending their ids to `ids`. The result's id is
    // left for the caller to fill in.
    Lowered arguments(const GoUnit& u, const Expr& x, std::uint32_t from, FunctionId fn, int depth,
                      std::vector<ExprId>& ids) {
        std::vector<Id> args;
        for (std::uint32_t i = from; i < x.count; ++i) {
            Id a = u.lists[x.first + i];
            if (u.exprs[a].variadic) break;  // what follows is not known one by one
            args.push_back(a);
        }
        return many(u, args, fn, depth, ids);
    }

    // The value a call yields. The order of the cases matters: append and library functions have
    // no scanned declaration, so they must be recognized before the search for one, which ends in
    // unknown or in an interface's implementations.
    Lowered call(const GoUnit& u, Id e, FunctionId fn, int depth) {
        const Expr& x = u.exprs[e];
        // A conversion to a type the reader keeps no expression of: []byte(s).
        if (x.operand == kNone) return x.count == 1 ? lower(u, u.lists[x.first], fn, depth + 1) : unknown();
        const Expr& callee = u.exprs[x.operand];
        Resolver r(u);
        if (isAppend(u, x)) {
            bool ok = false;
            Lowered l = list(u, e, fn, depth, ok);
            return ok ? l : unknown();
        }
        if (callee.kind == ExprKind::Selector && callee.operand != kNone) {
            std::string_view m = u.text(callee.name);
            int imp = r.importOf(u, u.exprs[callee.operand]);
            // A negative `imp` wraps to a huge number here, so `i` may be used only after `imp >=
            // 0` has been tested.
            auto i = static_cast<std::size_t>(imp);
            if (imp >= 0 && !(i < u.importPackages.size() && u.importPackages[i])) {
                // A library function that is not modelled gives unknown at once, since no scanned
                // source declares it.
                if (Lowered l; library(u, x, u.text(u.imports[i].path), m, fn, depth, l)) return l;
                return unknown();
            }
            if (imp < 0 && m == "ReadFile" && embedded(u, u.exprs[callee.operand])) return {hole_, false, 0};
            // The text a builder or buffer holds is the value of the variable itself, so
            // sb.String() lowers to sb. The type must be the library's: a scanned type with a
            // String method goes on to its own declaration.
            if (imp < 0 && x.count == 0 && (m == "String" || m == "Bytes")) {
                auto t = r.typeOf(callee.operand);
                if (t && !t->scanned && !t->elements &&
                    ((t->package == "strings" && t->name == "Builder") || (t->package == "bytes" && t->name == "Buffer")))
                    return lower(u, callee.operand, fn, depth + 1);
            }
        }
        if (x.count == 1 && !u.exprs[u.lists[x.first]].variadic &&
            (callee.kind == ExprKind::Other || r.resolveCall(e).shape == CallShape::Conversion))
            return lower(u, u.lists[x.first], fn, depth + 1);  // string(b), []byte(s), Query(s)
        Declared<Function> d = r.calledFunction(e);
        // Without a single known target the call may go through an interface, where several
        // methods can answer.
        if (!d.decl) return implementations(u, r, e, fn, depth);
        return callOf(u, e, d, fn, depth);
    }

    // A call of a scanned function with the arguments that may carry text.
    Lowered callOf(const GoUnit& u, Id e, const Declared<Function>& d, FunctionId fn, int depth) {
        const Expr& x = u.exprs[e];
        // Mirrors the test made when calls are visited: a function that neither takes nor returns
        // text adds nothing to the graph.
        if (!(takesText(*d.unit, *d.decl) || returnsText(*d.unit, *d.decl))) return unknown();
        FunctionId callee_ = functionId(*d.unit, *d.decl);
        const std::vector<TypeRef>& params = d.decl->parameters;
        std::vector<ExprId> ids;
        std::vector<Lowered> parts;
        for (std::uint32_t i = 0; i < x.count; ++i) {
            Id a = u.lists[x.first + i];
            // Extra arguments take the last parameter's type, as for a variadic one: with f(a
            // string, rest ...string) and four arguments, the third and fourth are judged by
            // `rest`.
            const TypeRef* t = i < params.size() ? &params[i] : params.empty() ? nullptr : &params.back();
            if (!t || !mayCarryText(*d.unit, *t)) {
                // The place is filled rather than skipped, since arguments are matched to
                // parameters by position.
                ids.push_back(unknown_);
                continue;
            }
            parts.push_back(lower(u, a, fn, depth + 1));
            ids.push_back(parts.back().id);
        }
        return combine(flow_.call(callee_, ids, fn), parts);
    }

    // A method called through an interface of the scanned sources: what each
    // scanned type's method of that name returns, as a subclass's override.
    Lowered implementations(const GoUnit& u, const Resolver& r, Id e, FunctionId fn, int depth) {
        const Expr& x = u.exprs[e];
        const Expr& callee = u.exprs[x.operand];
        if (callee.kind != ExprKind::Selector || callee.operand == kNone) return unknown();
        auto t = r.typeOf(callee.operand);
        if (!t || !t->scanned || t->elements) return unknown();
        auto it = t->scanned->types.find(t->name);
        // Only an interface type goes on from here. For a concrete type an unresolved method stays
        // unknown.
        if (it == t->scanned->types.end() || !it->second.decl->isInterface) return unknown();
        std::string_view m = u.text(callee.name);
        std::vector<ExprId> ids;
        std::vector<Lowered> parts;
        // Methods are matched by name alone, so one of a type that does not implement the
        // interface is included too. callOf() gives unknown for those that neither take nor return
        // text.
        for (const Declared<Function>& d : methodsNamed(m)) {
            // The join is capped, and methods beyond the cap are left out in the order of the
            // units.
            if (ids.size() >= values::kMaxAlternatives) break;
            Lowered l = callOf(u, e, d, fn, depth);
            parts.push_back(l);
            ids.push_back(l.id);
        }
        if (ids.empty()) return unknown();
        return combine(flow_.merge(ids), parts);
    }

    // Every scanned type's method named `m`, in the order of the units.
    const std::vector<Declared<Function>>& methodsNamed(std::string_view m) {
        // The index is built on first use, as many programs may never need it, and does not change
        // afterwards. A caller can thus keep iterating over the returned vector while it lowers
        // calls that come back here.
        if (!methodsIndexed_) {
            methodsIndexed_ = true;
            for (const GoUnit* u : units_)
                for (const Function& f : u->functions)
                    if (!f.receiver.empty() && !f.inInterface) methods_[std::string(u->text(f.name))].push_back({u, &f});
        }
        // A reference is returned, so the empty answer needs an object that outlives the call.
        static const std::vector<Declared<Function>> none;
        auto it = methods_.find(std::string(m));
        return it == methods_.end() ? none : it->second;
    }

    // The library functions that build texts.
    bool library(const GoUnit& u, const Expr& x, std::string_view path, std::string_view m, FunctionId fn, int depth,
                 Lowered& out) {
        // `out` is set only when true is returned; on false the caller treats the call as unknown.
        std::vector<ExprId> ids;
        auto arg = [&](std::uint32_t i) { return lower(u, u.lists[x.first + i], fn, depth + 1); };
        if (path == "fmt") {
            // The format is argument 0 of Sprintf and argument 1 of Fprintf, which takes the
            // writer first. UINT32_MAX means neither, and the count is checked before the argument
            // is read.
            std::uint32_t format = m == "Sprintf" ? 0 : m == "Fprintf" ? 1 : UINT32_MAX;
            if (format != UINT32_MAX && x.count > format) {
                Lowered f = arg(format);
                Lowered rest = arguments(u, x, format + 1, fn, depth, ids);
                out = combine(flow_.printf(f.id, ids), {f, rest});
                return true;
            }
            std::uint32_t from = m == "Sprint" ? 0 : m == "Fprint" ? 1 : UINT32_MAX;
            if (from != UINT32_MAX) {
                out = arguments(u, x, from, fn, depth, ids);
                out.id = flow_.concat(ids);
                return true;
            }
            return false;
        }
        if (path == "strings" || path == "bytes") {
            if (m == "Join" && x.count == 2) {
                Lowered parts = arg(0), separator = arg(1);
                // The graph takes the separator before the list, the reverse of Go's order. The
                // list is walked as a collection, so it goes through walkable(); whether it
                // carries a parameter is added on the next line.
                out = combine(flow_.join(separator.id, walkable(parts)), {separator});
                out.parameter = out.parameter || parts.parameter;
                return true;
            }
            if (m == "Split" && x.count == 2) {
                const Expr& sep = u.exprs[through(u, u.lists[x.first + 1])];
                // Splitting needs the separator's text, so it has to be a literal, directly or
                // through a local. Otherwise the result is unknown.
                if (sep.kind != ExprKind::String) return false;
                Lowered text = arg(0);
                out = {flow_.split(text.id, u.text(sep.name)), text.parameter, text.merges, false};
                return true;
            }
            // These give back their first argument as it is. Trimming is not applied, so whatever
            // Go would cut off stays in the text.
            static constexpr std::string_view kSame[] = {"TrimSpace", "TrimSuffix", "TrimPrefix", "TrimRight",
                                                         "TrimLeft",  "Trim",       "NewBufferString", "NewBuffer",
                                                         "Clone"};
            if (x.count >= 1 && std::find(std::begin(kSame), std::end(kSame), m) != std::end(kSame)) {
                out = arg(0);
                return true;
            }
        }
        return false;
    }
};

}  // namespace

// The memo, queues and index live as long as this one temporary. What remains is the graph in
// `flow` and, in each unit, the kept graph ids and the list of SQL arguments.
void lowerProgram(const std::vector<GoUnit*>& units, const fe::SqlCalls& calls, values::Flow& flow) {
    Lowering(flow, calls).run(units);
}

}  // namespace scanner::go
