// The Java reader's insides, shared by the files that implement it (one per
// part of the language: declarations, statements, expressions). Not an
// interface: Reader.h is. One JavaFileReader walks one file's tree into its
// JavaUnit, on the thread that parsed it. What the walk does at every node
// is defined here, so that it stays inline.
#pragma once
#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scanner/java/Grammar.h"
#include "scanner/java/Reader.h"
#include "scanner/java/Unit.h"

namespace scanner::java {

class JavaFileReader {
public:
    JavaFileReader(const frontend::SourceFile& file, JavaUnit& unit) : g_(grammar()), text_(file.text), unit_(unit) {}
    ~JavaFileReader() {
        for (TSTreeCursor& c : cursors_) ts_tree_cursor_delete(&c);
    }
    JavaFileReader(const JavaFileReader&) = delete;
    JavaFileReader& operator=(const JavaFileReader&) = delete;

    void program(TSNode root);

private:
    using Node = PendingNode;

    struct PendingLambda {
        TSNode parameters;
        TSNode body;
        std::int32_t cls;
        std::int32_t call;  // the kCall it is an argument of, or kNoSym
    };

    const Grammar& g_;
    std::string_view text_;
    JavaUnit& unit_;
    std::deque<TSTreeCursor> cursors_;  // one per depth of eachChild; a deque keeps them in place
    std::size_t cursorDepth_ = 0;
    int depth_ = 0;
    bool warnedDepth_ = false;
    std::vector<std::pair<std::string_view, std::int32_t>> scope_;  // visible locals, innermost last
    std::int32_t cls_ = kNoClass;
    std::vector<Node>* out_ = nullptr;                 // where the calls being walked go
    std::vector<PendingLambda>* pending_ = nullptr;    // block lambdas of the statement being built
    int flatten_ = 0;  // inside an anonymous class or a switch expression: statements give calls only
    std::int32_t lambdaOf_ = kNoSym;  // the call whose argument is the lambda about to be walked
    std::int32_t noType_ = kNoSym;

    // -- the flow of locals' values (ReadFlow.cpp) -----------------------------
    // Per local: the value that reaches the point being walked (kNoSym: none,
    // as for a parameter), and whether it is a string builder, whose value is
    // its text so far. A path (a branch, a loop's body) logs what it changes;
    // its end undoes that, and the paths are joined where they meet.
    struct Path {
        std::vector<std::pair<std::int32_t, std::int32_t>> changed;  // local, its value at the path's end
        bool ended = false;  // left by return, throw or continue: it does not reach the join
    };
    struct PathMark {
        std::size_t log, locals, appends;
        bool ended;
    };
    std::vector<std::int32_t> values_;
    std::vector<std::uint8_t> builder_;
    std::vector<std::pair<std::int32_t, std::int32_t>> valueLog_;  // local, its value before
    std::vector<std::int32_t> appends_;   // locals appended to, while a loop's body is walked
    bool ended_ = false;
    // Symbols that stand for a builder's text (new StringBuilder(..), sb.append(..)),
    // with the local that the builder is, or kNoSym.
    std::unordered_map<std::int32_t, std::int32_t> builderSyms_;
    std::vector<std::int32_t>* yields_ = nullptr;  // a switch expression's arms' values
    std::int32_t fn_ = -1;                          // into unit_.functions; -1 outside a body
    std::int32_t unknownSym_ = kNoSym;
    // The pool's texts by their hash, so that a name or type that the file
    // repeats is kept once (a third of the pool over the JDK). A hash that
    // two texts share keeps the first; the second is kept as a copy.
    std::unordered_map<std::size_t, Text> kept_;
    Text keep(std::string_view s) {
        if (s.size() > kMaxSharedText) return unit_.keep(s);
        const auto [at, fresh] = kept_.try_emplace(std::hash<std::string_view>{}(s));
        if (fresh) {
            at->second = unit_.keep(s);
            return at->second;
        }
        return unit_.text(at->second) == s ? at->second : unit_.keep(s);
    }

    // -- the tree ------------------------------------------------------------
    K kind(TSNode n) const {
        if (ts_node_is_null(n)) return K::kOther;  // a missing field in a broken tree
        const TSSymbol s = ts_node_symbol(n);
        return s < g_.kinds.size() ? g_.kinds[s] : K::kOther;
    }
    std::string_view source(TSNode n) const {
        const std::uint32_t b = std::min<std::uint32_t>(ts_node_start_byte(n), static_cast<std::uint32_t>(text_.size()));
        const std::uint32_t e = std::min<std::uint32_t>(ts_node_end_byte(n), static_cast<std::uint32_t>(text_.size()));
        return text_.substr(b, e > b ? e - b : 0);
    }
    // Appends a finished list of nodes to the unit as one run.
    std::pair<std::uint32_t, std::uint32_t> run(std::vector<Node>& list) {
        const auto first = static_cast<std::uint32_t>(unit_.nodes.size());
        unit_.nodes.insert(unit_.nodes.end(), list.begin(), list.end());
        return {first, static_cast<std::uint32_t>(list.size())};
    }
    // Calls f(child, field) for each named child that is not a comment, with a
    // cursor: ts_node_child(i) walks from the first child every time.
    template <class F>
    void eachChild(TSNode n, F&& f) {
        if (cursorDepth_ == cursors_.size()) cursors_.push_back(ts_tree_cursor_new(n));
        TSTreeCursor& c = cursors_[cursorDepth_++];
        ts_tree_cursor_reset(&c, n);
        if (ts_tree_cursor_goto_first_child(&c)) {
            do {
                const TSNode child = ts_tree_cursor_current_node(&c);
                if (ts_node_is_named(child) && kind(child) != K::kComment) f(child, ts_tree_cursor_current_field_id(&c));
            } while (ts_tree_cursor_goto_next_sibling(&c));
        }
        --cursorDepth_;
    }
    TSNode field(TSNode n, TSFieldId id) const { return ts_node_child_by_field_id(n, id); }
    // A node's fielded children in one pass: ts_node_child_by_field_id walks
    // the children from the first on every call.
    struct Fields {
        static constexpr int kMax = 8;
        std::pair<TSFieldId, TSNode> at[kMax];
        int size = 0;
        TSNode get(TSFieldId f) const {
            for (int i = 0; i < size; ++i)
                if (at[i].first == f) return at[i].second;
            return TSNode{};
        }
    };
    Fields fields(TSNode n) {
        Fields out;
        if (cursorDepth_ == cursors_.size()) cursors_.push_back(ts_tree_cursor_new(n));
        TSTreeCursor& c = cursors_[cursorDepth_];
        ts_tree_cursor_reset(&c, n);
        if (ts_tree_cursor_goto_first_child(&c)) {
            do {
                const TSFieldId f = ts_tree_cursor_current_field_id(&c);
                if (f && out.size < Fields::kMax) out.at[out.size++] = {f, ts_tree_cursor_current_node(&c)};
            } while (ts_tree_cursor_goto_next_sibling(&c));
        }
        return out;
    }
    TSNode firstChild(TSNode n) {
        TSNode found{};
        bool seen = false;
        eachChild(n, [&](TSNode c, TSFieldId) {
            if (!seen) found = c, seen = true;
        });
        return found;
    }

    // Bounds the walk's recursion; see kMaxNesting.
    struct Nest {
        JavaFileReader& r;
        bool ok;
        Nest(JavaFileReader& reader, TSNode at) : r(reader), ok(++reader.depth_ <= kMaxNesting) {
            if (!ok && !r.warnedDepth_) {
                r.warnedDepth_ = true;
                frontend::Warning w;
                w.line = static_cast<std::int32_t>(ts_node_start_point(at).row) + 1;
                w.message = "nested deeper than " + std::to_string(kMaxNesting) + " levels: the calls inside are left out";
                r.unit_.warnings.push_back(std::move(w));
            }
        }
        ~Nest() { --r.depth_; }
    };

    bool isVar(TSNode type) const { return !ts_node_is_null(type) && source(type) == "var"; }
    std::int32_t findLocal(std::string_view name) const {
        for (auto it = scope_.rbegin(); it != scope_.rend(); ++it)
            if (it->first == name) return it->second;
        return kNoSym;
    }

    // Builds one model statement of `type` at `at` from what body() walks, then
    // walks the block lambdas met on the way as statements of their own; in
    // flattening mode body's calls go straight into the enclosing container.
    // Here, not in ReadStatements.cpp: a field's initializers and an enum
    // constant's arguments are statements too.
    template <class F>
    void emit(std::int32_t type, TSNode at, F&& body) {
        if (flatten_ && out_) {
            body();
            return;
        }
        PendingStatement st;
        st.type = type;
        position(at, st.line, st.column);
        std::vector<Node> nodes;
        std::vector<PendingLambda> pending;
        std::vector<Node>* savedOut = out_;
        std::vector<PendingLambda>* savedPending = pending_;
        const int savedFlatten = flatten_;
        out_ = &nodes;
        pending_ = &pending;
        flatten_ = 0;
        body();
        out_ = savedOut;
        pending_ = savedPending;
        flatten_ = savedFlatten;
        std::tie(st.first, st.count) = run(nodes);
        unit_.statements.push_back(st);
        for (const PendingLambda& p : pending) lambdaBlock(p);
    }

    // The rest is defined by part of the language in ReadDeclarations.cpp,
    // ReadStatements.cpp and ReadExpressions.cpp.

    // -- the flow of locals' values (ReadFlow.cpp) -----------------------------
    void setValue(std::int32_t local, std::int32_t value);
    PathMark beginPath();
    Path endPath(const PathMark& mark);
    // Joins paths that start where the last join (or the walk) left the
    // locals; `fallthrough` adds the path that takes none of them.
    void join(const std::vector<Path>& paths, bool fallthrough);
    // A loop's body, taken once: its changes join the values before it, and
    // a local it appended to also gets a hole for the further rounds.
    void loopBody(TSNode n);
    std::int32_t useOf(std::int32_t local);
    bool suffixAfter(std::int32_t local, std::int32_t before, std::int32_t value, std::vector<std::int32_t>& parts, int depth);
    std::int32_t factored(std::int32_t local, std::int32_t before, const std::vector<std::int32_t>& alternatives);
    std::int32_t unknownSym();
    std::int32_t textSym(std::string_view text);
    std::int32_t listSym(SymKind kind, std::string_view op, const std::vector<std::int32_t>& operands);
    // A local's value is replaced by `value` appended to it (`+=`, append on a builder).
    void appendTo(std::int32_t local, std::int32_t value);
    // What a call of the library's text operations, builders and collections
    // gives, when it is one (else kNoSym); `self` is the call's kCall symbol.
    std::int32_t textCall(TSNode object, std::string_view method, std::int32_t self, std::int32_t receiver,
                          const std::vector<std::int32_t>& args, const std::vector<Node>& argNodes);
    void assignment(TSNode n);

    // -- declarations --------------------------------------------------------
    void header(TSNode root);
    bool hasFinal(TSNode declaration);
    std::int32_t newClass(std::string simpleName, std::int32_t super);
    void typeList(TSNode n, std::vector<std::int32_t>& into);
    void classDeclaration(TSNode n);
    void classBody(TSNode b);
    void fieldDeclaration(TSNode n, bool constant);
    void method(TSNode n);
    void formalParameters(TSNode params);
    // An untyped parameter has no type, unless the library table knows what
    // the call that the lambda is passed to gives its first parameter.
    void lambdaParameters(TSNode params, std::int32_t call);
    void enumConstant(TSNode n);

    // -- statements and scopes -----------------------------------------------
    void declare(std::string_view name, std::int32_t type, std::int32_t init);
    void assigned(TSNode target);
    void lambdaBlock(const PendingLambda& p);
    void blockStatements(TSNode block);
    // A loop's or an if's body: a block there is no statement of its own.
    void body(TSNode n);
    void declareLocals(TSNode declaration);
    void statement(TSNode n);
    void resource(TSNode r);
    void catchClause(TSNode c);
    void switchBlock(TSNode block);
    // `case Type name when guard`: the pattern declares a local for the arm;
    // the guard's calls are a statement of their own, evaluated before the arm.
    void switchLabel(TSNode label);
    void typePattern(TSNode p);

    // -- expressions and symbols ---------------------------------------------
    Text capped(TSNode n);
    // Columns count characters from the line's start, as the model does.
    void position(TSNode n, std::int32_t& line, std::int32_t& column) const;
    std::int32_t sym(SymKind k, std::int32_t a = kNoSym, std::int32_t b = kNoSym, std::string_view text = {});
    std::int32_t typeSym(TSNode type);
    void exprChildren(TSNode n);
    Node callNode(std::string_view name, TSNode at);
    // Walks the arguments in order (their calls go first) and adds their nodes.
    std::vector<std::int32_t> arguments(TSNode list, std::vector<Node>& into, std::int32_t call = kNoSym);
    void finishCall(Node call, std::vector<Node>& args, Fixup fix, const std::vector<std::int32_t>& argSyms);
    void constructorInvocation(TSNode n);
    void anonymousClass(TSNode b, std::int32_t super);
    // Walks an expression: its calls go to out_ in evaluation order. Returns
    // its symbol when `want` and the expression is one that a type or a value
    // can come from, else kNoSym.
    std::int32_t expr(TSNode n, bool want);
    std::int32_t invocation(TSNode n);
    std::int32_t creation(TSNode n, bool want);
    std::int32_t binary(TSNode n, bool want);
    void lambda(TSNode n);
};

}  // namespace scanner::java
