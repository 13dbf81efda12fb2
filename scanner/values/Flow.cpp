/*
 * Expressions are appended to flat tables and name their operands by index, so a graph is built
 * bottom up and an id is a position in exprs_. solve() groups returns and calls by function, then
 * evaluates slots and parameters in rounds, the outcome of one round feeding the cycles of the
 * next, and last marks the parameters that reach a sink. Evaluation goes from eval(), which
 * memoises and counts work, to compute(), which turns to slotValue() and parameterValue() where a
 * text leaves the current frame. After solve() those two only read their tables, and a query keeps
 * its working state in a Context of its own.
 */
#include "scanner/values/Flow.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "scanner/frontend/Runs.h"

namespace scanner::values {

namespace {

// Rounds of solve() before a cycle of fields and parameters is taken as settled.
constexpr int kMaxRounds = 8;
// How deep the walk that looks for a parameter in an expression goes.
constexpr int kMaxCarryDepth = 64;
// The expressions one evaluation may visit: past it, what is left is unknown.
constexpr std::size_t kMaxSteps = 1u << 20;

// A slot or parameter met while kBusy lies on the evaluation's own path, so meeting that state is
// how a cycle is detected.
enum State : std::uint8_t { kNotYet, kBusy, kDone };

}  // namespace

// The frame holds pointers to the context, arguments and parent, so these must outlive it. Without
// arguments it binds nothing: a parameter then evaluates to the merge over its callers. Ids start
// at 1 and keep the memo entries of one frame apart from those of another.
Flow::Frame Flow::frame(Context& context, FunctionId function, const std::vector<Value>* arguments, int depth,
                       const Frame* parent) {
    return Frame{function, arguments, depth, parent, &context, ++context.frames};
}

ExprId Flow::add(Op op, std::int32_t a, std::int32_t b, const std::vector<ExprId>& kids) {
    // The run's start is read before the operands go in: with 5 entries in kids_ and two operands,
    // first is 5 and count is 2.
    Expr e{op, a, b, static_cast<std::uint32_t>(kids_.size()), static_cast<std::uint32_t>(kids.size())};
    kids_.insert(kids_.end(), kids.begin(), kids.end());
    exprs_.push_back(e);
    return static_cast<ExprId>(exprs_.size() - 1);
}

ExprId Flow::text(std::string_view known) {
    keepString(known);
    // Here first is an index in strings_, not in kids_; count stays 0, so a loop over operands
    // finds none.
    Expr e{Op::kText, 0, 0, static_cast<std::uint32_t>(strings_.size() - 1), 0};
    exprs_.push_back(e);
    return static_cast<ExprId>(exprs_.size() - 1);
}

ExprId Flow::unknown() { return add(Op::kUnknown, 0, 0, {}); }
ExprId Flow::hole() { return add(Op::kHole, 0, 0, {}); }
ExprId Flow::parameter(FunctionId function, std::int32_t index) { return add(Op::kParameter, function, index, {}); }
ExprId Flow::slot(SlotId slot) { return add(Op::kSlot, slot, 0, {}); }
ExprId Flow::concat(const std::vector<ExprId>& parts) { return add(Op::kConcat, 0, 0, parts); }
ExprId Flow::merge(const std::vector<ExprId>& alternatives) { return add(Op::kMerge, 0, 0, alternatives); }
ExprId Flow::list(const std::vector<ExprId>& elements) { return add(Op::kList, 0, 0, elements); }
// The collection sits in a, not in kids_, as do the operands of join() and split(); walks over the
// operand run miss them, so compute(), collect() and carries() read these fields by name.
ExprId Flow::elements(ExprId collection) { return add(Op::kElements, collection, 0, {}); }
ExprId Flow::join(ExprId separator, ExprId collection) { return add(Op::kJoin, separator, collection, {}); }

ExprId Flow::printf(ExprId format, const std::vector<ExprId>& arguments) {
    std::vector<ExprId> kids{format};
    kids.insert(kids.end(), arguments.begin(), arguments.end());
    return add(Op::kPrintf, 0, 0, kids);
}

ExprId Flow::braces(ExprId format, const std::vector<ExprId>& positional,
                    const std::vector<std::pair<std::string, ExprId>>& named) {
    // Positional arguments, then named ones; b counts the positional ones and
    // a is the first of their names in strings_.
    std::vector<ExprId> kids{format};
    kids.insert(kids.end(), positional.begin(), positional.end());
    // Read before the loop, which adds one string per name and nothing else, so the names stand in
    // a row from here in the order of their values.
    const auto firstName = static_cast<std::int32_t>(strings_.size());
    for (const auto& [name, value] : named) {
        keepString(name);
        kids.push_back(value);
    }
    return add(Op::kBraces, firstName, static_cast<std::int32_t>(positional.size()), kids);
}

ExprId Flow::named(ExprId format, const std::vector<std::pair<std::string, ExprId>>& arguments) {
    std::vector<ExprId> kids{format};
    const auto firstName = static_cast<std::int32_t>(strings_.size());
    for (const auto& [name, value] : arguments) {
        keepString(name);
        kids.push_back(value);
    }
    return add(Op::kNamed, firstName, 0, kids);
}

ExprId Flow::split(ExprId text, std::string_view separator) {
    keepString(separator);
    Expr e{Op::kSplit, text, static_cast<std::int32_t>(strings_.size() - 1), 0, 0};
    exprs_.push_back(e);
    return static_cast<ExprId>(exprs_.size() - 1);
}

ExprId Flow::call(FunctionId callee, const std::vector<ExprId>& arguments, FunctionId caller) {
    const ExprId id = add(Op::kCall, callee, caller, arguments);
    // Only a callee declared by now is recorded for callsOf_, from which parameterValue() takes
    // its arguments, so functions have to be declared before the calls of them are added.
    if (callee >= 0 && static_cast<std::size_t>(callee) < functions_.size()) addedCalls_.push_back(id);
    return id;
}

// The first declaration of a key decides: when the key is found again, the parameter count and
// name given are ignored. The id entered in the index is the size of functions_ before the push,
// which is the id the numbered overload then gives.
FunctionId Flow::function(const std::string& key, std::int32_t parameters, std::string name) {
    auto [it, fresh] = functionIndex_.emplace(key, static_cast<FunctionId>(functions_.size()));
    if (fresh) {
        const std::string& shown = name.empty() ? key : name;
        function(parameters);
        // The offset is the pool's size before the name is appended.
        functions_.back().name = Piece{static_cast<std::uint32_t>(namePool_.size()), static_cast<std::uint32_t>(shown.size())};
        namePool_.append(shown);
    }
    return it->second;
}

// Reserves a run of flags in sqlParameters_: functions of 2, 3 and 1 parameters get firstParameter
// 0, 2 and 5. The per-parameter states and values use the same positions. A negative count is
// taken as 0.
FunctionId Flow::function(std::int32_t parameters) {
    Function f;
    f.parameters = std::max(parameters, 0);
    f.firstParameter = static_cast<std::uint32_t>(sqlParameters_.size());
    sqlParameters_.resize(sqlParameters_.size() + static_cast<std::size_t>(f.parameters), 0);
    functions_.push_back(std::move(f));
    return static_cast<FunctionId>(functions_.size() - 1);
}

// The stored name comes first; the namer is asked only when there is none, and it is set only
// while solve() runs. Otherwise the result is empty.
std::string Flow::nameOf(FunctionId function) const {
    const Piece p = functions_[static_cast<std::size_t>(function)].name;
    if (p.size > 0) return namePool_.substr(p.offset, p.size);
    return namer_ && *namer_ ? (*namer_)(function) : std::string();
}

SlotId Flow::slotFor(const std::string& key) {
    auto [it, fresh] = slotIndex_.emplace(key, static_cast<SlotId>(slots_.size()));
    if (fresh) slots_.emplace_back();
    return it->second;
}

void Flow::addReturn(FunctionId function, ExprId value) {
    if (function >= 0 && value != kNoExpr) addedReturns_.emplace_back(function, value);
}

// kNoExpr leaves no trace, unlike unknown(), which is recorded as an assignment. Repeated
// assignments are kept side by side and merged by slotValue().
void Flow::assign(SlotId slot, ExprId value, FunctionId function) {
    if (slot >= 0 && value != kNoExpr) slots_[slot].push_back(Assignment{value, function});
}

void Flow::sink(ExprId argument, FunctionId function, std::string reaches, Site site) {
    sinks_.push_back(Sink{argument, function, std::move(reaches), std::move(site)});
}

ExprId Flow::argument(ExprId call, std::int32_t index) const {
    // The op has to be checked first, since only for some ops is the run at first a list of
    // operands.
    if (call < 0 || exprs_[call].op != Op::kCall || index < 0) return kNoExpr;
    const Expr& e = exprs_[call];
    if (static_cast<std::uint32_t>(index) >= e.count) return kNoExpr;
    return kids_[e.first + index];
}

// Gives the lowest flagged parameter when several reach a sink: flags 0, 1, 1 give 2. The flags
// are set by findWrappers(), so before that the answer is 0.
std::int32_t Flow::wrapperParameter(ExprId call) const {
    if (call < 0 || exprs_[call].op != Op::kCall) return 0;
    const FunctionId callee = exprs_[call].a;
    if (callee < 0) return 0;
    for (std::int32_t i = 0; i < functions_[callee].parameters; ++i)
        if (sqlParameters_[parameterAt(callee, i)]) return i + 1;
    return 0;
}

bool Flow::sqlParameter(FunctionId function, std::uint32_t index) const {
    const Function& f = functions_[static_cast<std::size_t>(function)];
    return index < static_cast<std::uint32_t>(f.parameters) && sqlParameters_[f.firstParameter + index];
}

// Computes the slot at most once a round. The table is written only at the end, so a reader that
// comes round a cycle gets the previous round's value, or the empty Value in the first round.
Value Flow::slotValue(SlotId slot) const {
    if (slotState_[slot] == kBusy) cycled_ = true;
    if (slotState_[slot] != kNotYet) return slotValues_[slot];  // done, or a cycle: the last round's value
    slotState_[slot] = kBusy;
    Value v;
    // The assignments share this context's step budget, but each has its own frame, in the
    // function that assigns. A slot met on the way starts a new context with a new budget.
    Context context;
    for (const Assignment& a : slots_[slot]) v.merge(eval(a.value, frame(context, a.function)));
    slotValues_[slot] = v;
    slotState_[slot] = kDone;
    return v;
}

// An index outside the declared parameters is unknown. Otherwise the arguments of the recorded
// calls are merged, each evaluated in its caller without bound arguments, so a caller's own
// parameters lead on to its callers in turn.
Value Flow::parameterValue(FunctionId function, std::int32_t index) const {
    if (function < 0 || index < 0 || index >= functions_[function].parameters) return Value();
    const std::size_t at = parameterAt(function, index);
    if (parameterState_[at] == kBusy) cycled_ = true;
    if (parameterState_[at] != kNotYet) return parameterValues_[at];
    parameterState_[at] = kBusy;
    Value v;
    Context context;
    forEachIn(callsOf_, callsOfStart_, function, [&](ExprId call) {
        const ExprId arg = argument(call, index);
        // A call may pass fewer arguments than the function declares; it then adds nothing here.
        if (arg != kNoExpr) v.merge(eval(arg, frame(context, exprs_[call].b)));
    });
    parameterValues_.set(at, v);
    parameterState_[at] = kDone;
    return v;
}

// Keeps alternative lists apart, so that a join works within one list: a merge of [a, b] and [c]
// gives two lists, not one of three. An invocation adds at most one list itself, so the check on
// entry holds the total to kMaxAlternatives; further lists are dropped.
void Flow::collect(ExprId collection, const Frame& frame, std::vector<std::vector<Value>>& lists, int depth) const {
    if (collection == kNoExpr || lists.size() >= kMaxAlternatives || depth > kMaxCallDepth) return;
    const Expr& e = exprs_[collection];
    switch (e.op) {
    case Op::kList: {
        std::vector<Value> list;
        for (std::uint32_t i = 0; i < e.count; ++i) list.push_back(eval(kids_[e.first + i], frame));
        lists.push_back(std::move(list));
        return;
    }
    case Op::kMerge:
        for (std::uint32_t i = 0; i < e.count; ++i) collect(kids_[e.first + i], frame, lists, depth + 1);
        return;
    case Op::kSlot: {
        std::vector<SlotId>& collecting = frame.context->collecting;
        // A slot already being collected adds nothing, which ends a field built from itself. The
        // entry is popped afterwards, so the same slot can still be collected along another
        // branch.
        if (std::find(collecting.begin(), collecting.end(), e.a) != collecting.end()) return;
        collecting.push_back(e.a);
        for (const Assignment& a : slots_[e.a])
            collect(a.value, Flow::frame(*frame.context, a.function), lists, depth + 1);
        collecting.pop_back();
        return;
    }
    case Op::kSplit:
        lists.push_back(values::split(eval(e.a, frame), string(e.b)));
        return;
    // Anything else counts as a list of one element. A call whose function returns the list [a, b]
    // thus gives one element that merges a and b, without their order.
    default:
        lists.push_back({eval(collection, frame)});
        return;
    }
}

Value Flow::eval(ExprId expr, const Frame& frame) const {
    if (expr == kNoExpr) return Value();
    Context& context = *frame.context;
    // Counted before the memo is looked up, so hits use up the budget too. Once it is spent,
    // further expressions in this context are unknown.
    if (++context.steps > kMaxSteps) return Value();
    const Expr& e = exprs_[expr];
    // These need no operands, so they are computed afresh and take no room in the memo.
    if (e.op == Op::kText || e.op == Op::kHole || e.op == Op::kUnknown) return compute(expr, frame);
    // The frame goes in the upper half and the expression in the lower: frame 2 and expression 5
    // give 0x200000005. Without the frame, a function's return would keep the text of the first
    // call that evaluated it.
    const std::uint64_t key = (static_cast<std::uint64_t>(frame.id) << 32) | static_cast<std::uint32_t>(expr);
    if (const auto hit = context.memo.find(key); hit != context.memo.end()) return hit->second;
    // Nested evaluations add to the memo meanwhile, so the entry is made afterwards rather than
    // held open.
    Value v = compute(expr, frame);
    context.memo.emplace(key, v);
    return v;
}

Value Flow::compute(ExprId expr, const Frame& frame) const {
    const Expr& e = exprs_[expr];
    auto kid = [&](std::uint32_t i) { return eval(kids_[e.first + i], frame); };
    switch (e.op) {
    case Op::kText:
        return Value::text(string(e.first));
    case Op::kUnknown:
        return Value();
    case Op::kHole:
        return Value::hole();
    case Op::kParameter:
        // Bound arguments apply only to the parameters of the frame's own function. An argument
        // the call did not pass is unknown; it does not fall back on the merge over the callers.
        if (frame.arguments != nullptr && frame.function == e.a) {
            return static_cast<std::size_t>(e.b) < frame.arguments->size() ? (*frame.arguments)[e.b] : Value();
        }
        return parameterValue(e.a, e.b);
    case Op::kSlot:
        return slotValue(e.a);
    case Op::kConcat: {
        // No parts at all make a known empty text, not an unknown one.
        Value v = e.count > 0 ? kid(0) : Value::text("");
        for (std::uint32_t i = 1; i < e.count; ++i) v.append(kid(i));
        return v;
    }
    case Op::kMerge: {
        Value v;
        for (std::uint32_t i = 0; i < e.count; ++i) v.merge(kid(i));
        return v;
    }
    case Op::kPrintf: {
        std::vector<Value> args;
        for (std::uint32_t i = 1; i < e.count; ++i) args.push_back(kid(i));
        return formatPrintf(kid(0), args);
    }
    case Op::kBraces:
    case Op::kNamed: {
        // Operand 0 is the format. For braces with b = 2 and count 5, operands 1 and 2 are
        // positional, and 3 and 4 take the names at a and a + 1. For kNamed the names start with
        // operand 1.
        const std::uint32_t positional = e.op == Op::kBraces ? static_cast<std::uint32_t>(e.b) : 0;
        std::vector<Value> args;
        for (std::uint32_t i = 1; i <= positional; ++i) args.push_back(kid(i));
        std::vector<std::pair<std::string, Value>> named;
        for (std::uint32_t i = positional + 1; i < e.count; ++i)
            named.emplace_back(string(e.a + (i - positional - 1)), kid(i));
        return e.op == Op::kBraces ? formatBraces(kid(0), args, named) : formatNamed(kid(0), named);
    }
    case Op::kList:
    case Op::kElements:
    case Op::kSplit:
    case Op::kJoin: {
        std::vector<std::vector<Value>> lists;
        // elements() keeps its collection in a and join() in b; a list or a split is itself the
        // collection.
        collect(e.op == Op::kElements ? e.a : e.op == Op::kJoin ? e.b : expr, frame, lists, 0);
        Value v;
        if (e.op == Op::kJoin) {
            const Value separator = eval(e.a, frame);
            for (const auto& list : lists) v.merge(values::join(separator, list));
        } else {
            for (const auto& list : lists)
                for (const Value& element : list) v.merge(element);
        }
        return v;
    }
    case Op::kCall: {
        const FunctionId callee = e.a;
        // A call met at depth 11 is still followed, into a frame of depth 12; one met there is
        // unknown.
        if (callee < 0 || frame.depth >= kMaxCallDepth) return Value();
        // Only frames with bound arguments count as calls under way. The outermost frame of a
        // slot, parameter or query has none, so a function's call of itself is followed once from
        // there and cut at the next.
        for (const Frame* f = &frame; f != nullptr; f = f->parent)
            if (f->arguments != nullptr && f->function == callee) return Value();  // recursion: cut
        // Evaluated in the caller's frame. The inner frame points to this vector, which therefore
        // has to live until the returns are merged.
        std::vector<Value> args;
        for (std::uint32_t i = 0; i < e.count; ++i) args.push_back(kid(i));
        const Frame inner = Flow::frame(*frame.context, callee, &args, frame.depth + 1, &frame);
        Value v;
        forEachIn(returns_, returnsStart_, callee, [&](ExprId r) { v.merge(eval(r, inner)); });
        return v;
    }
    }
    return Value();
}

// Looks at the structure alone and evaluates nothing. A slot ends the walk, so a parameter that
// reaches a text through a field is not found. Past the depth limit the answer is false. Calls are
// followed through returns_, which solve() must have grouped before.
bool Flow::carries(ExprId expr, FunctionId function, std::int32_t index, int depth) const {
    if (expr == kNoExpr || depth > kMaxCarryDepth) return false;
    const Expr& e = exprs_[expr];
    switch (e.op) {
    case Op::kParameter:
        return e.a == function && e.b == index;
    case Op::kText:
    case Op::kUnknown:
    case Op::kHole:
    case Op::kSlot:
        return false;
    case Op::kElements:
        return carries(e.a, function, index, depth + 1);
    case Op::kSplit:
        return carries(e.a, function, index, depth + 1);
    case Op::kJoin:
        return carries(e.a, function, index, depth + 1) || carries(e.b, function, index, depth + 1);
    case Op::kCall: {
        const FunctionId callee = e.a;
        if (callee < 0) return false;
        for (std::uint32_t k = 0; k < e.count; ++k) {
            if (!carries(kids_[e.first + k], function, index, depth + 1)) continue;
            if (callee == function) continue;  // a recursive call carries nothing new
            // Passing the parameter on is not enough: the callee must also return what it got. For
            // g("a", x), where x is the parameter looked for, k is 1 and some return of g has to
            // carry g's parameter 1. Functions that call each other in a ring are stopped by the
            // depth.
            for (std::uint32_t r = returnsStart_[callee]; r < returnsStart_[callee + 1]; ++r)
                if (carries(returns_[r], callee, static_cast<std::int32_t>(k), depth + 1)) return true;
        }
        return false;
    }
    // Concatenations, merges, lists and formats carry the parameter if one operand does, the
    // format itself included.
    default:
        for (std::uint32_t i = 0; i < e.count; ++i)
            if (carries(kids_[e.first + i], function, index, depth + 1)) return true;
        return false;
    }
}

void Flow::findWrappers() {
    // What each function's parameters reach, grown until nothing changes:
    // through the configured calls inside it, then through the wrappers it calls.
    // By function and parameter, only those found: a program's functions are
    // many (the JDK's 65,000) and a wrapper's parameters few.
    std::unordered_map<std::uint64_t, Wrapper> found;
    auto at = [](FunctionId f, std::int32_t i) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(f)) << 32 | static_cast<std::uint32_t>(i);
    };
    for (const Sink& s : sinks_) {
        if (s.function < 0) continue;
        const Function& fn = functions_[s.function];
        for (std::int32_t i = 0; i < fn.parameters; ++i) {
            // A parameter already flagged is skipped, so it keeps the first sink found for it, in
            // the order the sinks were added.
            if (sqlParameters_[parameterAt(s.function, i)] || !carries(s.argument, s.function, i, 0)) continue;
            sqlParameters_[parameterAt(s.function, i)] = 1;
            found[at(s.function, i)] = Wrapper{s.function, nameOf(s.function), i + 1, s.reaches, s.site};
        }
    }
    // Flags only go from 0 to 1 and a further pass needs a new one, so this ends. If a calls b, b
    // calls c and c holds the sink, the pass that meets a's call before b's flags only b, and the
    // next flags a.
    for (bool changed = true; changed;) {
        changed = false;
        for (ExprId id = 0; id < static_cast<ExprId>(exprs_.size()); ++id) {
            const Expr& e = exprs_[id];
            // Calls from outside a function have no parameters to flag, and a function's call of
            // itself would tell it nothing new.
            if (e.op != Op::kCall || e.a < 0 || e.b < 0 || e.a == e.b) continue;
            const Function& callee = functions_[e.a];
            const Function& caller = functions_[e.b];
            for (std::int32_t k = 0; k < callee.parameters; ++k) {
                if (!sqlParameters_[parameterAt(e.a, k)]) continue;
                const ExprId arg = argument(id, k);
                for (std::int32_t i = 0; i < caller.parameters; ++i) {
                    if (sqlParameters_[parameterAt(e.b, i)] || !carries(arg, e.b, i, 0)) continue;
                    sqlParameters_[parameterAt(e.b, i)] = 1;
                    // The entry exists, since a flag is set together with its entry. Its sink is
                    // handed on unchanged, so an outer wrapper reports the configured call at the
                    // end of the chain, not the wrapper between.
                    const Wrapper& inner = found[at(e.a, k)];  // a map's elements stay where they are
                    found[at(e.b, i)] = Wrapper{e.b, nameOf(e.b), i + 1, inner.reaches, inner.site};
                    changed = true;
                }
            }
        }
    }
    // Read out by function and parameter number, because the map's own order is not fixed.
    for (FunctionId f = 0; f < static_cast<FunctionId>(functions_.size()); ++f)
        for (std::int32_t i = 0; i < functions_[f].parameters; ++i)
            if (sqlParameters_[parameterAt(f, i)]) wrappers_.push_back(std::move(found[at(f, i)]));
}

// Follows only what depends on the flagged parameters: sinks whose argument carries one, then
// calls that hand one to a flagged parameter of another function. Direct recursion is skipped
// below, and a longer ring ends at the depth limit.
Value Flow::sqlWithin(FunctionId function, const Frame& frame) const {
    Value v;
    if (frame.depth > kMaxCallDepth) return v;
    const Function& fn = functions_[function];
    auto carriesSql = [&](ExprId e) {
        for (std::int32_t i = 0; i < fn.parameters; ++i)
            if (sqlParameters_[parameterAt(function, i)] && carries(e, function, i, 0)) return true;
        return false;
    };
    for (std::uint32_t k = sinksStart_[function]; k < sinksStart_[function + 1]; ++k) {
        const Sink& s = sinks_[sinksWithin_[k]];
        // A sink whose SQL does not use a flagged parameter says nothing about this particular
        // call, so it is left out.
        if (carriesSql(s.argument)) v.merge(eval(s.argument, frame));
    }
    for (std::uint32_t at = callsStart_[function]; at < callsStart_[function + 1]; ++at) {
        const ExprId c = callsWithin_[at];
        const Expr& e = exprs_[c];
        if (e.a < 0 || e.a == function || wrapperParameter(c) == 0) continue;
        bool passes = false;
        for (std::uint32_t k = 0; k < e.count && !passes; ++k)
            passes = sqlParameter(e.a, k) && carriesSql(kids_[e.first + k]);
        if (!passes) continue;
        std::vector<Value> args;
        // The arguments that carry nothing are evaluated too, since the callee finds its arguments
        // by position and its text may use them.
        for (std::uint32_t k = 0; k < e.count; ++k) args.push_back(eval(kids_[e.first + k], frame));
        v.merge(sqlWithin(e.a, Flow::frame(*frame.context, e.a, &args, frame.depth + 1, &frame)));
    }
    return v;
}

// If the callee's sink takes "SELECT " joined with its parameter 0, a call that passes "1" gives
// "SELECT 1".
Value Flow::wrapperText(ExprId call) const {
    if (wrapperParameter(call) == 0) return Value();
    const Expr& e = exprs_[call];
    Context context;
    // No arguments are bound for the function around the call, so its own parameters stand for
    // what its callers pass.
    const Frame outside = frame(context, e.b);
    std::vector<Value> args;
    for (std::uint32_t k = 0; k < e.count; ++k) args.push_back(eval(kids_[e.first + k], outside));
    return sqlWithin(e.a, frame(context, e.a, &args, 1, &outside));
}

// Compares the last two rounds. A function is named once however many of its parameters changed,
// and the names may come from the namer, so this has to run before solve() lets go of it.
void Flow::noteUnsettled(const std::vector<Value>& lastSlots, const ValueTable& lastParameters) {
    unsettled_ = {};
    for (std::size_t slot = 0; slot < slotValues_.size(); ++slot) unsettled_.slots += slotValues_[slot] != lastSlots[slot];
    for (std::size_t f = 0; f < functions_.size(); ++f) {
        const std::size_t first = functions_[f].firstParameter;
        for (std::size_t at = first; at < first + static_cast<std::size_t>(functions_[f].parameters); ++at) {
            if (parameterValues_[at] == lastParameters[at]) continue;
            unsettled_.functions.push_back(nameOf(static_cast<FunctionId>(f)));
            break;
        }
    }
    std::sort(unsettled_.functions.begin(), unsettled_.functions.end());
}

void Flow::solve(const Namer& namer) {
    // Only borrowed: the default argument is a temporary that ends with the call, so the pointer
    // is reset at the end.
    namer_ = &namer;
    // The graph is complete: what its vectors hold past their size goes back,
    // and the returns are grouped, before the values grow. Not the
    // expressions and their operands: their tables are the graph's largest,
    // a copy of each stood beside the old one, the top of Django's scan
    // (0.4 MB over the lowering's), and in blocks this large, which malloc
    // maps apart, the room past their end, never written, takes no pages.
    strings_.shrink_to_fit();
    stringPool_.shrink_to_fit();
    functions_.shrink_to_fit();
    sqlParameters_.shrink_to_fit();
    frontend::groupRuns(functions_.size(), [this](auto visit) {
        for (const auto& [function, value] : addedReturns_) visit(function, value);
    }, returns_, returnsStart_);
    // Swapped with an empty vector because clear() would keep the memory.
    std::vector<std::pair<FunctionId, ExprId>>().swap(addedReturns_);
    frontend::groupRuns(functions_.size(), [this](auto visit) {
        for (const ExprId call : addedCalls_) visit(exprs_[call].a, call);
    }, callsOf_, callsOfStart_);
    std::vector<ExprId>().swap(addedCalls_);
    slotValues_.assign(slots_.size(), Value());
    parameterValues_.assign(sqlParameters_.size());
    // Each round starts from the last one's values, so that a cycle (a field
    // set from a parameter whose callers read the field) settles; without a
    // cycle the first round is the answer.
    std::vector<Value> lastSlots;
    ValueTable lastParameters;
    for (int round = 0; round < kMaxRounds; ++round) {
        if (round > 0) {
            lastSlots = slotValues_;
            lastParameters = parameterValues_;
        }
        cycled_ = false;
        // The states are reset but the values are not: a cycle in this round reads what the last
        // one left.
        slotState_.assign(slots_.size(), kNotYet);
        parameterState_.assign(sqlParameters_.size(), kNotYet);
        // Evaluation runs on demand, so one slot may settle many others; these loops reach those
        // that nothing asked for.
        for (SlotId s = 0; s < static_cast<SlotId>(slots_.size()); ++s) slotValue(s);
        for (FunctionId f = 0; f < static_cast<FunctionId>(functions_.size()); ++f)
            for (std::int32_t i = 0; i < functions_[f].parameters; ++i)
                parameterValue(f, i);
        // A cycle needs a round that changes nothing before it counts as settled: if round 1 still
        // changes a value and round 2 does not, the loop ends in round 2.
        if (!cycled_ || (round > 0 && slotValues_ == lastSlots && parameterValues_ == lastParameters)) break;
        if (round == kMaxRounds - 1) noteUnsettled(lastSlots, lastParameters);
    }
    frontend::groupRuns(functions_.size(), [this](auto visit) {
        // Grouped by the function the call stands in (b), where callsOf_ above goes by the
        // function called (a). sqlWithin() walks these runs.
        for (std::size_t id = 0; id < exprs_.size(); ++id)
            if (exprs_[id].op == Op::kCall) visit(exprs_[id].b, static_cast<ExprId>(id));
    }, callsWithin_, callsStart_);
    frontend::groupRuns(functions_.size(), [this](auto visit) {
        for (std::size_t s = 0; s < sinks_.size(); ++s) visit(sinks_[s].function, static_cast<std::uint32_t>(s));
    }, sinksWithin_, sinksStart_);
    findWrappers();
    namer_ = nullptr;
}

// A new context gives the query a full step budget. Its frame belongs to no function, so a
// parameter in the expression yields its settled merge over the callers.
Value Flow::value(ExprId expr) const {
    Context context;
    return eval(expr, frame(context, kNoFunction));
}

}  // namespace scanner::values
