// The Python reader's insides, shared by the files that implement it (one per
// part of the language: declarations, statements, expressions). Not an
// interface: Reader.h is. One PythonFileReader reads one file's tree into its
// PythonUnit, on the thread that parsed it. The helpers that every part calls
// at every node stay here, inline, so that the split costs the walk nothing.
#pragma once
#include "scanner/python/Grammar.h"
#include "scanner/python/Reader.h"
#include "scanner/python/Unit.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace scanner::python {

class PythonFileReader {
public:
    // `text` is the file that `unit` is read from.
    PythonFileReader(PythonUnit& unit, const std::string& text) : g_(grammar()), src_(text), unit_(unit) {}
    ~PythonFileReader() { ts_tree_cursor_delete(&cursor_); }
    PythonFileReader(const PythonFileReader&) = delete;
    PythonFileReader& operator=(const PythonFileReader&) = delete;

    // The module: its statements, then each scope's names indexed.
    void run(TSNode root);

private:
    void compact();
    // Each scope's lists, from its draft into runs of the unit's vectors.
    void flattenScopes();
    // ReadReach.cpp: drops the expressions that nothing can read, before compact packs the rest.
    void keepReached();
    void indexNames();

private:
    using T = NodeType;

    T type(TSNode n) const {
        const TSSymbol s = ts_node_symbol(n);
        return s < g_.types.size() ? g_.types[s] : T::Other;
    }
    std::string_view source(TSNode n) const {
        const std::uint32_t b = ts_node_start_byte(n), e = ts_node_end_byte(n);
        return std::string_view(src_).substr(b, e - b);
    }
    TSNode field(TSNode n, TSFieldId id) const { return ts_node_child_by_field_id(n, id); }

    // The named children of n (comments left out), through one reused cursor
    // (ts_node_child is linear in the child's index) into one reused buffer:
    // a span of it lives until the end of the caller's statement or block,
    // and spans end in the reverse order of their making.
    template <typename Item>
    class Span {
    public:
        Span(std::vector<Item>& buf, std::size_t begin) : buf_(buf), begin_(begin), end_(buf.size()) {}
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;
        ~Span() { buf_.resize(begin_); }
        std::size_t size() const { return end_ - begin_; }
        bool empty() const { return end_ == begin_; }
        Item operator[](std::size_t i) const { return buf_[begin_ + i]; }
        struct Iter {
            const std::vector<Item>* buf;
            std::size_t i;
            Item operator*() const { return (*buf)[i]; }
            Iter& operator++() { ++i; return *this; }
            bool operator!=(const Iter& o) const { return i != o.i; }
        };
        Iter begin() const { return {&buf_, begin_}; }
        Iter end() const { return {&buf_, end_}; }

    private:
        std::vector<Item>& buf_;
        std::size_t begin_, end_;
    };

    Span<TSNode> children(TSNode n) {
        const std::size_t begin = kids_.size();
        ts_tree_cursor_reset(&cursor_, n);
        if (ts_tree_cursor_goto_first_child(&cursor_)) {
            do {
                TSNode c = ts_tree_cursor_current_node(&cursor_);
                if (ts_node_is_named(c) && type(c) != T::Comment) kids_.push_back(c);
            } while (ts_tree_cursor_goto_next_sibling(&cursor_));
        }
        return Span<TSNode>(kids_, begin);
    }
    // Children with their field ids.
    Span<std::pair<TSNode, TSFieldId>> fieldChildren(TSNode n) {
        const std::size_t begin = fieldKids_.size();
        ts_tree_cursor_reset(&cursor_, n);
        if (ts_tree_cursor_goto_first_child(&cursor_)) {
            do {
                TSNode c = ts_tree_cursor_current_node(&cursor_);
                if (ts_node_is_named(c) && type(c) != T::Comment)
                    fieldKids_.emplace_back(c, ts_tree_cursor_current_field_id(&cursor_));
            } while (ts_tree_cursor_goto_next_sibling(&cursor_));
        }
        return Span<std::pair<TSNode, TSFieldId>>(fieldKids_, begin);
    }

    // Columns count characters, as everywhere in the model; tree-sitter counts
    // bytes. Remembering the last position keeps a long line linear.
    std::int32_t column(TSPoint p, std::uint32_t byte) {
        if (p.row != colRow_ || byte < colByte_) {
            colRow_ = p.row;
            colByte_ = byte - p.column;
            colChars_ = 0;
        }
        for (; colByte_ < byte; ++colByte_)
            if ((static_cast<unsigned char>(src_[colByte_]) & 0xC0) != 0x80) ++colChars_;
        return static_cast<std::int32_t>(colChars_) + 1;
    }
    // An expression as read builds it, before add packs it into the unit.
    struct Draft {
        ExprKind kind = ExprKind::Other;
        std::int32_t line = 0, column = 0, nameLine = 0, nameColumn = 0;
        std::uint32_t begin = 0, end = 0;
        std::string text;
        Index a = kNone, b = kNone;
        std::vector<Index> list;
        struct Arg {
            Index value = kNone;
            std::string keyword;
            bool unpacked = false;
        };
        std::vector<Arg> arguments;
    };
    // A text into the pool, once: a file names the same few things over and
    // over. `s` must not point into the pool.
    Text keep(std::string_view s) {
        const Text t{static_cast<std::uint32_t>(unit_.pool.size()), static_cast<std::uint32_t>(s.size())};
        unit_.pool.append(s);
        if (s.size() > kMaxSharedText) return t;
        const auto [at, fresh] = texts_.insert(t);
        if (fresh) return t;
        unit_.pool.resize(t.offset);
        return *at;
    }
    Run keepMembers(const std::vector<Index>& members) {
        const Run r{static_cast<std::uint32_t>(unit_.members.size()), static_cast<std::uint32_t>(members.size())};
        unit_.members.insert(unit_.members.end(), members.begin(), members.end());
        return r;
    }
    void place(Draft& e, TSNode n) {
        const TSPoint p = ts_node_start_point(n);
        e.begin = ts_node_start_byte(n);
        e.end = ts_node_end_byte(n);
        e.line = static_cast<std::int32_t>(p.row) + 1;
        e.column = column(p, e.begin);
    }
    Index add(const Draft& d) {
        Expr e;
        e.kind = d.kind;
        e.line = d.line;
        e.column = std::min(d.column, kMaxExprColumn);
        e.begin = d.begin;
        e.end = d.end;
        e.text = keep(d.text);
        e.a = d.a;
        if (d.kind == ExprKind::Call) {
            e.arguments = Run{static_cast<std::uint32_t>(unit_.arguments.size()), static_cast<std::uint32_t>(d.arguments.size())};
            for (const Draft::Arg& a : d.arguments) unit_.arguments.push_back(Argument{a.value, keep(a.keyword), a.unpacked});
        } else if (d.kind == ExprKind::Attribute) {
            e.name = Position{d.nameLine, d.nameColumn};
        } else if (!hasList(d.kind)) {
            e.b = d.b;
        } else {
            e.list = Run{static_cast<std::uint32_t>(unit_.lists.size()), static_cast<std::uint32_t>(d.list.size())};
            unit_.lists.insert(unit_.lists.end(), d.list.begin(), d.list.end());
        }
        unit_.exprs.push_back(e);
        return static_cast<Index>(unit_.exprs.size()) - 1;
    }
    Draft make(ExprKind k, TSNode n) {
        Draft e;
        e.kind = k;
        place(e, n);
        return e;
    }

    Scope& scope() { return unit_.scopes[scope_]; }
    // A scope's lists while read grows them (a nested scope's between two of
    // its bindings), until flattenScopes.
    struct ScopeDraft {
        std::vector<Binding> bindings;
        std::vector<Binding> selfAttributes;
        std::vector<Index> bases;
        std::vector<Index> returns;
        std::vector<std::int32_t> returnOrders;
        std::vector<Text> parameters;
    };
    ScopeDraft& draft() { return drafts_[static_cast<std::size_t>(scope_)]; }
    Index addScope(Scope s, ScopeDraft d) {
        unit_.scopes.push_back(std::move(s));
        drafts_.push_back(std::move(d));
        return static_cast<Index>(unit_.scopes.size()) - 1;
    }
    void bind(Binding b) {
        b.order = order_;
        if (b.scope == kNone) b.scope = scope_;
        draft().bindings.push_back(b);
        track(static_cast<Index>(draft().bindings.size()) - 1);
    }

    Index beginStatement(std::int32_t type, TSNode n) {
        Stmt s;
        s.type = type;
        const TSPoint p = ts_node_start_point(n);
        s.line = static_cast<std::int32_t>(p.row) + 1;
        s.column = std::min(column(p, ts_node_start_byte(n)), kMaxExprColumn);
        s.scope = scope_;
        s.order = ++order_;
        unit_.statements.push_back(std::move(s));
        roots_.emplace_back();
        return static_cast<Index>(unit_.statements.size()) - 1;
    }
    void root(Index stmt, Index e) {
        if (e != kNone) roots_[stmt].push_back(e);
    }

    bool tooDeep(TSNode n) {
        if (depth_ < kMaxNesting) return false;
        if (!cut_) cutLine_ = static_cast<std::int32_t>(ts_node_start_point(n).row) + 1;
        cut_ = true;
        return true;
    }

    // The rest is defined by part of the language, in the file named above
    // each group.

    // ReadDeclarations.cpp
    void importStatement(TSNode n);
    void bindImport(std::string name, std::string path);
    std::string dotted(TSNode n);
    std::string relative(TSNode n);
    void decoratorCalls(const std::vector<TSNode>& decorators, std::vector<Index>& exprs);
    void flushDefinition(TSNode at, const std::vector<Index>& exprs, std::size_t callsBefore);
    void functionDefinition(TSNode n, const std::vector<TSNode>& decorators);
    void classDefinition(TSNode n, const std::vector<TSNode>& decorators);
    bool emptyBody(TSNode n);

    // ReadStatements.cpp
    void body(TSNode n);
    void statement(TSNode n);
    void elseBody(TSNode n);
    void simpleStatement(TSNode n, std::int32_t type);
    void exceptClause(TSNode n);
    void withStatement(TSNode n);
    void expressionStatement(TSNode n);
    void assignment(TSNode n, Index stmt);
    Index targetCalls(TSNode t);
    void bindTargets(TSNode t, Index value, Index annotation = kNone);

    // ReadFlow.cpp: which bindings reach a use. Each name of the scope being
    // read has its current binding; a branch logs what it changes so that the
    // next one starts again from before it, and where branches join, a Merge
    // binding stands for every binding that reaches there. A branch that
    // returns or raises reaches nothing.
    struct Change {
        std::string name;
        Index before;
    };
    struct Ended {
        std::string name;
        Index binding;
        bool appended;  // built by +=, append or extend in the branch
    };
    struct Join {
        std::size_t mark = 0;
        std::vector<std::string> names;  // changed in some branch, in first-seen order
        std::unordered_map<std::string, Index> before;
        std::vector<std::vector<Ended>> ends;  // the branches that reach the join
    };
    struct FlowState {
        std::unordered_map<std::string, Index> current;
        std::vector<Change> log;
        bool stopped = false;
    };
    void track(Index binding);
    Join beginJoin() const { return Join{flow_.log.size(), {}, {}, {}}; }
    void nextBranch(Join& j);
    void endBranch(Join& j);
    // `fallsThrough`: the state from before the branches reaches the join too
    // (an if with no else); `loop`: the one branch is a loop's body.
    void finishJoin(Join& j, bool fallsThrough, bool loop = false);
    void bindAppend(Index call);

    // ReadExpressions.cpp
    Index expr(TSNode n);
    Index exprInner(TSNode n);
    Index call(TSNode n);
    Index string(TSNode n);
    // An element of a display of at least kLeastTableElements elements (a
    // data table: generated code holds hundreds of thousands of them): a
    // constant equal to one met before in such a display is that one's
    // expression. No step reads a constant's place, nor tells two of one
    // value apart, so only their room goes.
    static constexpr std::size_t kLeastTableElements = 32;
    Index element(TSNode n);

    const Grammar& g_;
    const std::string& src_;
    PythonUnit& unit_;
    // The texts kept so far, by their contents in the pool.
    struct PoolHash {
        const std::string* pool;
        std::size_t operator()(Text t) const { return std::hash<std::string_view>()(std::string_view(*pool).substr(t.offset, t.size)); }
    };
    struct PoolEqual {
        const std::string* pool;
        bool operator()(Text a, Text b) const {
            return std::string_view(*pool).substr(a.offset, a.size) == std::string_view(*pool).substr(b.offset, b.size);
        }
    };
    // Longer texts (string literals) rarely come twice; hashing them would cost more than it saves.
    static constexpr std::size_t kMaxSharedText = 64;
    std::unordered_set<Text, PoolHash, PoolEqual> texts_{0, PoolHash{&unit_.pool}, PoolEqual{&unit_.pool}};
    // The tables' shared constants: strings by their text (one place in the
    // pool for each value up to kMaxSharedText), numbers by their source.
    std::unordered_map<std::uint64_t, Index> tableStrings_;
    std::unordered_map<std::string_view, Index> tableLiterals_;
    TSTreeCursor cursor_{};
    std::vector<TSNode> kids_;
    std::vector<std::vector<Index>> roots_;  // per statement, until compact joins them into the unit
    std::vector<ScopeDraft> drafts_;         // by scope, until flattenScopes
    std::vector<std::pair<TSNode, TSFieldId>> fieldKids_;
    Index scope_ = 0;
    std::int32_t order_ = 0;
    int depth_ = 0;
    bool cut_ = false;
    std::int32_t cutLine_ = 0;
    std::size_t calls_ = 0;
    std::string selfName_;
    FlowState flow_;
    Index classOfSelf_ = kNone;
    std::uint32_t colRow_ = UINT32_MAX;
    std::uint32_t colByte_ = 0;
    std::uint32_t colChars_ = 0;
};

}  // namespace scanner::python
