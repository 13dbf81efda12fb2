// The program's texts as a graph that every front end fills in link and
// reads in translate: what each function returns, what each field (or class
// attribute, or package variable) is ever given, which calls pass what to
// whom, and which arguments are the SQL of a configured call. solve() runs
// the graph to a fixpoint once; afterwards value() gives the texts that can
// reach any expression, and the program's own wrappers of configured calls
// are known.
//
// The front end keeps its own syntax and resolution; it lowers only what can
// carry a text: literals, concatenations and formats, locals (as the merge of
// the assignments that reach a use, which the front end computes), fields,
// calls of scanned functions with their arguments, returns, and the elements
// of lists and maps. Anything else is unknown().
//
// Evaluation is context-insensitive for fields and parameters (a field's
// value is the merge of every assignment, a parameter's the merge of every
// caller's argument) and follows a call's return with the caller's own
// arguments, to a bounded depth; recursion is cut, never followed round.
// Built and solved on one thread; value() and the queries are then const and
// safe on any number of threads. The same graph, built in the same order,
// gives the same answers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scanner/values/Value.h"
#include "scanner/values/ValueTable.h"

namespace scanner::values {

using ExprId = std::int32_t;
using FunctionId = std::int32_t;
using SlotId = std::int32_t;
constexpr ExprId kNoExpr = -1;
constexpr FunctionId kNoFunction = -1;

// How deep a call's return is followed with its caller's arguments.
constexpr int kMaxCallDepth = 12;

// Where a call stands, for the report.
struct Site {
    std::string file;
    std::int32_t line = 0;
};

// A function whose parameter reaches the SQL of a configured call.
struct Wrapper {
    FunctionId function = kNoFunction;
    std::string name;       // as the front end named the function
    std::int32_t parameter = 0;  // 1-based
    std::string reaches;    // the configured call it reaches, e.g. "java.sql.Statement.execute"
    Site site;              // that call's place
};

class Flow {
public:
    // Expressions. Each gives an id valid for this Flow's life.
    ExprId text(std::string_view known);
    ExprId unknown();
    ExprId hole();
    ExprId parameter(FunctionId function, std::int32_t index);  // index 0-based
    ExprId slot(SlotId slot);
    ExprId concat(const std::vector<ExprId>& parts);
    ExprId merge(const std::vector<ExprId>& alternatives);
    ExprId printf(ExprId format, const std::vector<ExprId>& arguments);
    ExprId braces(ExprId format, const std::vector<ExprId>& positional,
                  const std::vector<std::pair<std::string, ExprId>>& named = {});
    ExprId named(ExprId format, const std::vector<std::pair<std::string, ExprId>>& arguments);
    // An ordered list (or a map's values) of elements.
    ExprId list(const std::vector<ExprId>& elements);
    // Every element of a list, a map, a slot that holds them, or a split.
    ExprId elements(ExprId collection);
    ExprId join(ExprId separator, ExprId collection);
    // The parts of a known text cut at `separator`: a list.
    ExprId split(ExprId text, std::string_view separator);
    // A call of a scanned function from within `caller` (kNoFunction: outside
    // any function, e.g. a field's initializer); its value is the callee's
    // return with these arguments.
    ExprId call(FunctionId callee, const std::vector<ExprId>& arguments, FunctionId caller);

    // Declarations. A function or slot is found again by its key; a function
    // is reported by its name, else by its key.
    FunctionId function(const std::string& key, std::int32_t parameters, std::string name = "");
    // A function known by its number alone, new on each call: a front end
    // that numbers its own functions spares the graph a key and a name for
    // each, and names only those that solve() reports, through its namer.
    FunctionId function(std::int32_t parameters);
    SlotId slotFor(const std::string& key);
    void addReturn(FunctionId function, ExprId value);
    // `value` is assigned to `slot` from within `function` (kNoFunction: an initializer).
    void assign(SlotId slot, ExprId value, FunctionId function = kNoFunction);
    // `argument`, within `function`, is the SQL of a configured call named `reaches`.
    void sink(ExprId argument, FunctionId function, std::string reaches, Site site);

    // Runs slots, parameters and wrappers to their fixpoint. Call once, after
    // the graph is complete; nothing may be added afterwards. `namer` names
    // the functions declared by number alone that solve reports (wrappers,
    // unsettled ones); it is called during solve only.
    using Namer = std::function<std::string(FunctionId)>;
    void solve(const Namer& namer = {});

    // After solve: what still changed in the last round allowed (a cycle
    // that did not settle), empty when the fixpoint was reached. Those texts
    // are that round's, perhaps short of some alternatives.
    struct Unsettled {
        std::size_t slots = 0;
        std::vector<std::string> functions;  // whose parameters did not settle, by name (else key), sorted
        bool empty() const { return slots == 0 && functions.empty(); }
    };
    const Unsettled& unsettled() const { return unsettled_; }

    // The texts that can reach `expr` (after solve).
    Value value(ExprId expr) const;
    // The wrappers found, in the order of their functions' declaration.
    const std::vector<Wrapper>& wrappers() const { return wrappers_; }
    // For a call expression of a wrapper: the 1-based parameter that takes
    // SQL, else 0.
    std::int32_t wrapperParameter(ExprId call) const;
    // For a call expression of a wrapper: the SQL that the configured calls
    // inside it get from this call (its arguments put in for the wrapper's
    // parameters, through wrappers of wrappers), which is what the call's
    // statement says. Unknown when the call is no wrapper's.
    Value wrapperText(ExprId call) const;
    // The argument that a call expression passes at a 0-based index, or kNoExpr.
    ExprId argument(ExprId call, std::int32_t index) const;

private:
    enum class Op : std::uint8_t {
        kText, kUnknown, kHole, kParameter, kSlot, kConcat, kMerge, kPrintf, kBraces, kNamed,
        kList, kElements, kJoin, kSplit, kCall
    };
    struct Expr {
        Op op;
        std::int32_t a = 0;      // parameter: function; slot: slot; call: callee; split: text; join: separator
        std::int32_t b = 0;      // parameter: index; call: caller; join: collection
        std::uint32_t first = 0; // the run of kids_ (operands; format first) or the text in strings_
        std::uint32_t count = 0;
    };
    // Texts, named-argument names and separators, and the functions' names,
    // one piece of a pool each: a program has one text for every literal
    // that may reach a call.
    struct Piece {
        std::uint32_t offset, size;
    };
    // Its returns and the calls of it are runs grouped at solve(), not a
    // vector each: with that and the graph's slack given back at solve(),
    // Django's scan peaks 1.1 MB lower (its link, 5,900 functions).
    struct Function {
        Piece name{0, 0};  // in namePool_; empty: the namer's
        std::int32_t parameters = 0;
        std::uint32_t firstParameter = 0;  // in the per-parameter tables
    };
    struct Assignment {
        ExprId value;
        FunctionId function;
    };
    struct Sink {
        ExprId argument;
        FunctionId function;
        std::string reaches;
        Site site;
    };
    // What one evaluation keeps: the values of the expressions it has met in
    // each frame (a graph shares its parts, so a chain of joins is a DAG that
    // must not be walked as a tree), the slots whose elements it is
    // collecting (a field made of another that is made of the first), and
    // how much work it has done.
    struct Context {
        std::unordered_map<std::uint64_t, Value> memo;  // (frame id, expression) -> value
        std::vector<SlotId> collecting;
        std::size_t steps = 0;
        std::uint32_t frames = 0;
    };
    // A bound environment: a call's arguments already evaluated in the caller.
    struct Frame {
        FunctionId function = kNoFunction;
        const std::vector<Value>* arguments = nullptr;
        int depth = 0;
        const Frame* parent = nullptr;  // the caller's frame, for cutting recursion
        Context* context = nullptr;
        std::uint32_t id = 0;           // unique within its context
    };
    static Frame frame(Context& context, FunctionId function, const std::vector<Value>* arguments = nullptr,
                       int depth = 0, const Frame* parent = nullptr);

    std::vector<Expr> exprs_;
    std::vector<ExprId> kids_;
    std::vector<Piece> strings_;
    std::string stringPool_;
    void keepString(std::string_view s) {
        strings_.push_back(Piece{static_cast<std::uint32_t>(stringPool_.size()), static_cast<std::uint32_t>(s.size())});
        stringPool_.append(s);
    }
    std::string_view string(std::int64_t i) const {
        const Piece p = strings_[static_cast<std::size_t>(i)];
        return std::string_view(stringPool_).substr(p.offset, p.size);
    }
    std::vector<Function> functions_;
    std::string namePool_;
    const Namer* namer_ = nullptr;  // while solving
    std::string nameOf(FunctionId function) const;
    std::unordered_map<std::string, FunctionId> functionIndex_;
    std::vector<std::vector<Assignment>> slots_;
    std::unordered_map<std::string, SlotId> slotIndex_;
    std::vector<Sink> sinks_;
    std::vector<Wrapper> wrappers_;
    Unsettled unsettled_;

    // Per parameter of every function, function after function (a
    // program's functions are many and their parameters few): whether it
    // reaches a configured call.
    std::vector<std::uint8_t> sqlParameters_;
    // Whether parameter `index` of `function` reaches a configured call; a
    // call's arguments past the parameters (varargs) reach none.
    bool sqlParameter(FunctionId function, std::uint32_t index) const;
    std::size_t parameterAt(FunctionId function, std::int32_t index) const {
        return functions_[static_cast<std::size_t>(function)].firstParameter + static_cast<std::size_t>(index);
    }

    // Solved: per slot and per parameter, with 0 not yet, 1 in progress, 2 done.
    mutable std::vector<Value> slotValues_;
    mutable std::vector<std::uint8_t> slotState_;
    mutable ValueTable parameterValues_;
    mutable std::vector<std::uint8_t> parameterState_;
    mutable bool cycled_ = false;  // a round met a slot or parameter still being computed

    ExprId add(Op op, std::int32_t a, std::int32_t b, const std::vector<ExprId>& kids);
    Value eval(ExprId expr, const Frame& frame) const;  // memoised in the frame's context
    Value compute(ExprId expr, const Frame& frame) const;
    Value slotValue(SlotId slot) const;
    void noteUnsettled(const std::vector<Value>& lastSlots, const ValueTable& lastParameters);
    Value parameterValue(FunctionId function, std::int32_t index) const;
    // The element expressions that `collection` may hold, each list once.
    void collect(ExprId collection, const Frame& frame, std::vector<std::vector<Value>>& lists, int depth) const;
    // Whether `expr` (within its function) carries parameter `index` of `function` into its text.
    bool carries(ExprId expr, FunctionId function, std::int32_t index, int depth) const;
    void findWrappers();
    // What the sinks of `function` get in `frame`, through the wrappers it calls.
    Value sqlWithin(FunctionId function, const Frame& frame) const;
    // The returns as added, and the calls of functions already declared as
    // made, until solve() groups them by function.
    std::vector<std::pair<FunctionId, ExprId>> addedReturns_;
    std::vector<ExprId> addedCalls_;
    // Per function, its returns in the order added and the calls of it in
    // the order made: function f's run is [start[f], start[f + 1]).
    std::vector<ExprId> returns_;
    std::vector<std::uint32_t> returnsStart_;
    std::vector<ExprId> callsOf_;
    std::vector<std::uint32_t> callsOfStart_;
    template <class Each>
    void forEachIn(const std::vector<ExprId>& runs, const std::vector<std::uint32_t>& start, FunctionId f, Each each) const {
        for (std::uint32_t i = start[static_cast<std::size_t>(f)]; i < start[static_cast<std::size_t>(f) + 1]; ++i) each(runs[i]);
    }
    // Per function, the call expressions standing in it and its sinks'
    // indexes in sinks_, in the same runs.
    std::vector<ExprId> callsWithin_;
    std::vector<std::uint32_t> callsStart_;
    std::vector<std::uint32_t> sinksWithin_;
    std::vector<std::uint32_t> sinksStart_;
};

}  // namespace scanner::values
