// The Go reader's insides, shared by the files that implement it (one per
// part of the language: declarations, expressions, statements). Not an
// interface: Reader.h is. One GoFileReader reads one file's tree into its
// GoUnit, on the thread that parsed it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "scanner/go/Grammar.h"
#include "scanner/go/Unit.h"

namespace scanner::go {

namespace fe = scanner::frontend;

// Deeper syntax than this is left out, so that hostile input cannot exhaust
// the stack: real Go code stays far below it.
constexpr int kMaxDepth = 400;
// Source text kept for an argument or receiver that is not a known string:
// enough to show, bounded so that deeply nested calls stay linear.
constexpr std::size_t kMaxText = 512;
// String elements kept of one composite literal: a table of queries fits,
// and a generated table of names costs no more than this.
constexpr std::size_t kMaxLiteralTexts = 256;

struct Child {
    TSNode node;
    TSFieldId field;
};

// Owns the tree-sitter objects of one file's read, made and deleted inside its ParseScope.
struct ThreadParser {
    TSParser* parser = ts_parser_new();
    TSQueryCursor* query = ts_query_cursor_new();
    TSTreeCursor cursor{};
    bool cursorMade = false;
    ThreadParser() { ts_parser_set_language(parser, goGrammar().language); }
    ~ThreadParser() {
        if (cursorMade) ts_tree_cursor_delete(&cursor);
        ts_query_cursor_delete(query);
        ts_parser_delete(parser);
    }
};

class GoFileReader {
public:
    GoFileReader(std::string_view src, GoUnit& unit, ThreadParser& tp)
        : g_(goGrammar()), src_(src), u_(unit), tp_(tp) {
        ascii_ = true;
        for (unsigned char c : src)
            if (c >= 0x80) {
                ascii_ = false;
                break;
            }
    }

    void file(TSNode root);

private:
    // The named children of a node, from a pool so that the walk does not
    // allocate per node.
    class Kids {
    public:
        // Without `fields`, every child's field is 0: cheaper, for nodes whose
        // children have none.
        Kids(GoFileReader& r, TSNode n, bool fields = true) : r_(r) {
            if (!r.spare_.empty()) {
                list_ = std::move(r.spare_.back());
                r.spare_.pop_back();
            }
            TSTreeCursor& c = r.cursor(n);
            if (ts_tree_cursor_goto_first_child(&c)) {
                do {
                    TSNode k = ts_tree_cursor_current_node(&c);
                    if (ts_node_is_named(k)) list_.push_back({k, fields ? ts_tree_cursor_current_field_id(&c) : TSFieldId{0}});
                } while (ts_tree_cursor_goto_next_sibling(&c));
            }
        }
        ~Kids() {
            list_.clear();
            r_.spare_.push_back(std::move(list_));
        }
        Kids(const Kids&) = delete;
        Kids& operator=(const Kids&) = delete;
        auto begin() const { return list_.begin(); }
        auto end() const { return list_.end(); }
        std::size_t size() const { return list_.size(); }
        const Child& operator[](std::size_t i) const { return list_[i]; }
        TSNode field(TSFieldId f) const {
            for (const Child& c : list_)
                if (c.field == f) return c.node;
            return TSNode{};
        }

    private:
        GoFileReader& r_;
        std::vector<Child> list_;
    };

    struct Depth {
        GoFileReader& r;
        bool ok;
        Depth(GoFileReader& reader, TSNode n) : r(reader), ok(++reader.depth_ <= kMaxDepth) {
            if (!ok && !r.tooDeep_) {
                r.tooDeep_ = true;
                r.tooDeepLine_ = static_cast<std::int32_t>(ts_node_start_point(n).row) + 1;
            }
        }
        ~Depth() { --r.depth_; }
    };

    // The thread's one cursor, set on `n`.
    TSTreeCursor& cursor(TSNode n) {
        if (!tp_.cursorMade) {
            tp_.cursor = ts_tree_cursor_new(n);
            tp_.cursorMade = true;
        } else {
            ts_tree_cursor_reset(&tp_.cursor, n);
        }
        return tp_.cursor;
    }

    static bool isNull(TSNode n) { return ts_node_is_null(n); }
    std::string_view source(TSNode n) const {
        std::uint32_t b = ts_node_start_byte(n), e = ts_node_end_byte(n);
        if (b > src_.size()) return {};
        return src_.substr(b, std::min<std::size_t>(e, src_.size()) - b);
    }
    Span keep(TSNode n) { return keep(source(n)); }
    // One copy of each text in the unit's pool: a file names the same
    // locals, types and packages over and over, and each unit waits for link.
    Span keep(std::string_view s);

    // The rest is defined by part of the language in ReadExpressions.cpp,
    // ReadDeclarations.cpp and ReadStatements.cpp.
    Span keepText(TSNode n);

    Position pos(TSNode n);

    void pushScope() { marks_.push_back(undo_.size()); }
    void popScope();
    // `name` must be a view of the source, which outlives the scopes.
    void declare(std::string_view name, Value v);
    std::int32_t lookup(std::string_view name) const {
        auto it = bindings_.find(name);
        return it == bindings_.end() ? -1 : it->second;
    }

    TypeRef typeRef(TSNode t);

    // The result types of a signature's result field.
    std::vector<TypeRef> results(TSNode result);

    void declareParameters(TSNode list);

    Id add(ExprKind kind, TSNode n);
    Expr& at(Id id) { return u_.exprs[id]; }

    // Moves scratch_[base...] into the unit's lists; returns the run's start.
    Id takeList(std::size_t base, std::uint32_t& count);

    // An expression whose sub-expressions are walked for calls only. Leaves
    // cannot hold calls and are left out, and so is the whole expression when
    // nothing is left and nobody needs it (`droppable`): the tables of
    // literals that generated code holds then cost nothing.
    Id other(TSNode n, bool keepSource, bool droppable = true);

    // True for a leaf, and for an element of a composite literal that is one:
    // told without walking, since tables of them are large.
    bool callFree(TSNode n) const;

    Id expr(TSNode n, bool keepSource);

    Id call(TSNode n, bool keepSource);
    // `n`, a `+`, as a Sum when it sums string literals alone and the whole
    // chain fits within kMaxDepth as the Concats it stands for would;
    // kNone otherwise, with nothing added.
    Id sum(TSNode n, bool keepSource);

    void literalValue(Id composite, TSNode body);

    // The names and values of one clause of a const or var declaration (one
    // name list with its values). Values pair with names one to one, or one
    // call gives every name one of its results.
    // `names`, when given, gets each name as a view of the source.
    void valueClause(TSNode clause, bool constant, std::vector<Value>& out, std::vector<std::string_view>* names = nullptr);

    void typeClause(TSNode clause);

    void structFields(TSNode structType, TypeDecl& decl);

    void importClause(TSNode clause);

    // The name a package is known by when imported without one: its path's last
    // element, less a major version (pgx/v5 is pgx, yaml.v3 is yaml) and the
    // go- or -go that repository names carry.
    static std::string defaultImportName(std::string_view path);

    // A top-level import, const or type declaration, through the query.
    void declaration(TSNode decl);

    // By hand, not through the query: a variable's value can be a table of a
    // million elements, and the query would walk it all.
    void packageVariables(TSNode decl);

    void function(TSNode n, bool method);

    void topLevel(TSNode node);

    // Pushes a statement whose roots are scratch_[base...], then walks the
    // function literals that its expressions hold.
    void statement(std::int32_t type, TSNode n, std::size_t base, std::size_t litBase = SIZE_MAX);

    void funcLiterals(std::size_t from);

    void blockBody(TSNode block);

    void scopedBlock(TSNode block);

    void roots(TSNode list);

    void markAssigned(TSNode left);

    // Names declared by `left := right` or `left = <-ch` in a range or receive.
    void declareNames(TSNode left, const std::vector<Id>& inits);

    bool defines(TSNode left, TSNode right) const;
    void declareRange(TSNode left, Id over);

    // A simple statement: its expressions go to scratch_, its names are declared.
    // Returns its statement type.
    std::int32_t simple(TSNode n);

    Id exprOrNone(TSNode n) { return isNull(n) ? add(ExprKind::Other, TSNode{}) : expr(n, false); }

    void localDeclaration(TSNode decl, bool constant);

    void statementNode(TSNode n);

    void ifStatement(TSNode n, std::size_t base, std::size_t lits);

    void forStatement(TSNode n, std::size_t base, std::size_t lits);

    // Switch and select: the calls of the header and of the case values are
    // the statement's; each case's statements follow in a scope of their own.
    void switchStatement(TSNode n, std::size_t base, std::size_t lits);

    // Flow of locals' values (ReadFlow.cpp). Each local in scope has the
    // expression of its value at the point the walk has reached; a branch is
    // walked from the values before it, and where the paths join each local
    // that a path changed gets a Merge of the paths' values.
    struct Path {
        std::vector<std::pair<std::int32_t, Id>> changed;  // local, its value at the path's end
        bool ended = false;  // left by return, goto or panic: joins nothing
    };
    struct PathMark {
        std::size_t log = 0;
        std::size_t locals = 0;  // the locals declared before the path
        bool ended = false;      // the walk's state before it
    };
    void setValue(std::int32_t local, Id value);
    PathMark beginPath();
    // Ends the path begun at `mark` and restores the values before it.
    Path endPath(const PathMark& mark);
    // Joins the paths; `fallthrough`: control may also pass none of them.
    void join(const std::vector<Path>& paths, bool fallthrough);
    // After a loop whose body was walked once as `body`.
    void joinLoop(const Path& body);
    Id mergeOf(const std::vector<Id>& values);
    Id synthetic(ExprKind kind);
    Id emptyText();
    // The local's value before any path changed it, as an expression.
    Id valueOf(std::int32_t local);
    // `left op= right` as the values of the locals of `left`.
    void assignLocals(TSNode n, std::size_t leftBase, std::size_t rightBase);
    // sb.WriteString(x), fmt.Fprintf(&sb, ...), sb.Reset(): a builder's value.
    void builderCall(Id call);

    const GoGrammar& g_;
    std::string_view src_;
    GoUnit& u_;
    ThreadParser& tp_;
    // The pool's texts, hashed by what they hold; the pool grows, so a Span, not a view.
    struct PooledHash {
        const std::string* pool;
        std::size_t operator()(Span s) const { return std::hash<std::string_view>{}(std::string_view(*pool).substr(s.offset, s.size)); }
    };
    struct PooledEqual {
        const std::string* pool;
        bool operator()(Span a, Span b) const {
            const std::string_view p(*pool);
            return p.substr(a.offset, a.size) == p.substr(b.offset, b.size);
        }
    };
    std::unordered_set<Span, PooledHash, PooledEqual> pooled_{0, PooledHash{&u_.pool}, PooledEqual{&u_.pool}};
    bool ascii_ = true;
    std::uint32_t cacheLine_ = UINT32_MAX, cacheByte_ = 0;
    std::int32_t cacheChars_ = 0;
    int depth_ = 0;
    bool tooDeep_ = false;
    std::int32_t tooDeepLine_ = 0;
    std::vector<std::vector<Child>> spare_;
    std::vector<Id> scratch_;
    std::vector<TSNode> funcLits_;
    std::vector<TSNode> sumSpine_, sumParts_;  // sum()'s walk, kept for the next `+`
    std::vector<TSNode> refusedSpine_;  // the `+`s that sum() refused with the last refused one
    std::size_t refusedNext_ = 0;       // the next of them that the walk reaches
    std::unordered_map<std::string_view, std::int32_t> bindings_;
    std::vector<std::pair<std::string_view, std::int32_t>> undo_;
    std::vector<std::size_t> marks_;
    std::vector<Id> values_;  // per local: the value reaching the walk; kNone: its declaration's
    std::vector<std::pair<std::int32_t, Id>> valueLog_;  // local, its value before the change
    bool ended_ = false;
    std::int32_t function_ = -1;  // the declared function being walked
    int literals_ = 0;            // function literals the walk is inside
    std::int16_t parameters_ = -1;  // counts a declared function's parameters; -1 outside
};

}  // namespace scanner::go
