/*
 * Turns the text of one Go file into a GoUnit: imports, types, functions, package variables and a
 * flat list of statements whose expressions are linked by ids. tree-sitter parses the text, then a
 * Reader walks the tree and resolves names against the scopes open at that point. A statement
 * gathers its expression ids on a shared stack, moves them into the unit, and only then are its
 * function literals and nested blocks walked, so an outer statement stands before its inner ones.
 * Broken syntax is still walked, and nesting beyond a fixed depth is cut with a warning.
 */
#include "tools/host/go/GoReader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/host/frontend/ModelNumbers.h"
#include "tools/host/go/GoGrammar.h"
#include "tools/host/go/GoStrings.h"

namespace host::go {
namespace {

namespace fe = host::frontend;

// Deeper syntax than this is left out, so that hostile input cannot exhaust
// the stack: real Go code stays far below it.
constexpr int kMaxDepth = 400;
// Source text kept for an argument or receiver that is not a known string:
// enough to show, bounded so that deeply nested calls stay linear.
constexpr std::size_t kMaxText = 512;

// A node with the field it fills in its parent. The field is noted while the cursor stands on the
// child, since it belongs to the place in the parent; 0 means none.
struct Child {
    TSNode node;
    TSFieldId field;
};

// Owns the tree-sitter objects that one thread reuses from file to file.
struct ThreadParser {
    TSParser* parser = ts_parser_new();
    TSQueryCursor* query = ts_query_cursor_new();
    // A tree cursor can only be made from a node, so it waits for the first one; cursorMade tells
    // the destructor whether there is one to delete.
    TSTreeCursor cursor{};
    bool cursorMade = false;
    ThreadParser() { ts_parser_set_language(parser, goGrammar().language); }
    ~ThreadParser() {
        if (cursorMade) ts_tree_cursor_delete(&cursor);
        ts_query_cursor_delete(query);
        ts_parser_delete(parser);
    }
};

// Serves one file. The source text, the unit and the thread's parser are only referred to, so they
// must outlive it, and so must the tree whose nodes it holds.
class Reader {
public:
    Reader(std::string_view src, GoUnit& unit, ThreadParser& tp)
        : g_(goGrammar()), src_(src), u_(unit), tp_(tp) {
        // One look at the text settles whether bytes and characters are the same, so that pos can
        // use tree-sitter's byte columns directly in a plain ASCII file.
        ascii_ = true;
        for (unsigned char c : src)
            if (c >= 0x80) {
                ascii_ = false;
                break;
            }
    }

    // A syntax error only sets a flag and the walk goes on. The depth warning comes last because
    // the walk is what finds the place.
    void file(TSNode root) {
        u_.syntaxErrors = ts_node_has_error(root);
        topLevel(root);
        if (tooDeep_)
            u_.warnings.push_back({tooDeepLine_, "nesting too deep: the inner part is not analysed"});
    }

private:
    // The named children of a node, from a pool so that the walk does not
    // allocate per node.
    class Kids {
    public:
        // Without `fields`, every child's field is 0: cheaper, for nodes whose
        // children have none.
        Kids(Reader& r, TSNode n, bool fields = true) : r_(r) {
            if (!r.spare_.empty()) {
                list_ = std::move(r.spare_.back());
                r.spare_.pop_back();
            }
            // The children are copied out at once because there is a single cursor: a nested Kids
            // resets it, and a loop still reading from it would lose its place.
            TSTreeCursor& c = r.cursor(n);
            if (ts_tree_cursor_goto_first_child(&c)) {
                do {
                    TSNode k = ts_tree_cursor_current_node(&c);
                    // Keywords and punctuation are unnamed and dropped here, so code that needs to
                    // see an = or := has to look at the node or the source itself.
                    if (ts_node_is_named(k)) list_.push_back({k, fields ? ts_tree_cursor_current_field_id(&c) : TSFieldId{0}});
                } while (ts_tree_cursor_goto_next_sibling(&c));
            }
        }
        // Clearing keeps the vector's capacity, which is what makes it worth giving back.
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
        // The first child with the field, or a null node. A field that repeats, such as the names
        // in `var a, b int`, needs a loop over the children instead.
        TSNode field(TSFieldId f) const {
            for (const Child& c : list_)
                if (c.field == f) return c.node;
            return TSNode{};
        }

    private:
        Reader& r_;
        std::vector<Child> list_;
    };

    // Counts one level for as long as it lives. The count rises even when `ok` is false and the
    // destructor lowers it either way, so a caller has only to stop descending. Level 400 is still
    // walked, level 401 is not.
    struct Depth {
        Reader& r;
        bool ok;
        Depth(Reader& reader, TSNode n) : r(reader), ok(++reader.depth_ <= kMaxDepth) {
            // Only the first place is kept, so a file gets at most one such warning.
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
            // The cursor may still refer to the tree of an earlier file, which is deleted by now,
            // so it has to be reset before it is used.
            ts_tree_cursor_reset(&tp_.cursor, n);
        }
        return tp_.cursor;
    }

    static bool isNull(TSNode n) { return ts_node_is_null(n); }
    std::string_view source(TSNode n) const {
        std::uint32_t b = ts_node_start_byte(n), e = ts_node_end_byte(n);
        // substr throws when the start lies past the end of the text; the end is clamped below.
        if (b > src_.size()) return {};
        return src_.substr(b, std::min<std::size_t>(e, src_.size()) - b);
    }
    Span keep(TSNode n) { return u_.keep(source(n)); }
    Span keepText(TSNode n) {
        std::string_view s = source(n);
        if (s.size() <= kMaxText) return u_.keep(s);
        // Steps back so that no character is split: when a three-byte character takes bytes 511 to
        // 513, s[512] is a continuation byte, the cut moves to 511 and the whole character is left
        // out.
        std::size_t cut = kMaxText;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        Span span = u_.keep(s.substr(0, cut));
        // The dots join the span by making it longer, which works only while the text just kept is
        // the last in the pool: nothing may be kept in between.
        u_.pool += "...";
        span.size += 3;
        return span;
    }

    // Gives line and column from 1. tree-sitter counts columns in bytes: in `é := f()` the f has
    // byte column 6 but only five characters before it, so its column is 6, where the byte count
    // would give 7.
    Position pos(TSNode n) {
        TSPoint p = ts_node_start_point(n);
        std::uint32_t byte = ts_node_start_byte(n);
        Position out{static_cast<std::int32_t>(p.row) + 1, static_cast<std::int32_t>(p.column) + 1};
        if (ascii_ || byte > src_.size() || p.column > byte) return out;
        // Columns count characters: count the lead bytes since the line's start,
        // going on from the last position asked when it is on the same line.
        std::uint32_t lineStart = byte - p.column;
        std::uint32_t from = lineStart;
        std::int32_t chars = 0;
        // The count can only go on forwards. A position before the last one asked, or on another
        // line, is counted from its line's start.
        if (lineStart == cacheLine_ && byte >= cacheByte_) {
            from = cacheByte_;
            chars = cacheChars_;
        }
        for (std::uint32_t i = from; i < byte; ++i)
            if ((static_cast<unsigned char>(src_[i]) & 0xC0) != 0x80) ++chars;
        cacheLine_ = lineStart;
        cacheByte_ = byte;
        cacheChars_ = chars;
        out.column = chars + 1;
        return out;
    }

    // ---- scopes ----
    void pushScope() { marks_.push_back(undo_.size()); }
    // Unwinds newest first, so a name declared twice in one scope gets back what it had before the
    // scope. With x as local 3 outside and 7 inside, undo_ holds (x, 3) and 3 is restored; -1
    // stands for a name that was unbound. The locals themselves stay in the unit, where
    // expressions refer to them by index.
    void popScope() {
        std::size_t mark = marks_.back();
        marks_.pop_back();
        while (undo_.size() > mark) {
            // A copy, not a reference, since pop_back destroys the entry.
            auto [name, old] = undo_.back();
            undo_.pop_back();
            if (old < 0) {
                bindings_.erase(name);
            } else {
                bindings_[name] = old;
            }
        }
    }
    // `name` must be a view of the source, which outlives the scopes.
    void declare(std::string_view name, Value v) {
        // The blank name can be declared any number of times and never read, so it gets no local.
        if (name.empty() || name == "_") return;
        v.name = u_.keep(name);
        auto index = static_cast<std::int32_t>(u_.locals.size());
        u_.locals.push_back(v);
        auto it = bindings_.find(name);
        // The former index is saved before it is overwritten; popScope depends on it.
        undo_.emplace_back(name, it == bindings_.end() ? -1 : it->second);
        bindings_[name] = index;
    }
    // -1 says only that no local is bound: a package variable, an import, a builtin and an unknown
    // name look alike.
    std::int32_t lookup(std::string_view name) const {
        auto it = bindings_.find(name);
        return it == bindings_.end() ? -1 : it->second;
    }

    // ---- types ----
    TypeRef typeRef(TSNode t) {
        // Each turn takes off one layer: *Repo[T] becomes Repo[T], then Repo. The limit bounds the
        // loop without a Depth. Slices, maps, functions and a null node give an empty TypeRef.
        for (int guard = 0; !isNull(t) && guard < 16; ++guard) {
            switch (g_.sym(t)) {
                case Sym::PointerType:
                case Sym::ParenthesizedType:
                    t = ts_node_named_child(t, 0);
                    continue;
                case Sym::GenericType:
                    t = ts_node_child_by_field_id(t, g_.fType);
                    continue;
                case Sym::TypeIdentifier:
                    return TypeRef{{}, keep(t)};
                // For sql.DB the package is the name as written, sql, not the import path; the
                // unit's imports pair the two.
                case Sym::QualifiedType:
                    return TypeRef{keep(ts_node_child_by_field_id(t, g_.fPackage)),
                                   keep(ts_node_child_by_field_id(t, g_.fName))};
                default:
                    return {};
            }
        }
        return {};
    }

    // The result types of a signature's result field.
    std::vector<TypeRef> results(TSNode result) {
        std::vector<TypeRef> out;
        if (isNull(result)) return out;
        // A single unnamed result is a bare type and not a list.
        if (g_.sym(result) != Sym::ParameterList) {
            out.push_back(typeRef(result));
            return out;
        }
        Kids params(*this, result);
        for (const Child& p : params) {
            if (g_.sym(p.node) != Sym::ParameterDeclaration) continue;
            Kids parts(*this, p.node);
            TypeRef t = typeRef(parts.field(g_.fType));
            std::size_t names = 0;
            for (const Child& c : parts)
                if (c.field == g_.fName) ++names;
            // One entry for each result, so that the index is the result's number: (a, b int, err
            // error) gives int, int, error. In (int, error) there are no names, and the minimum of
            // 1 still gives each type its entry.
            for (std::size_t i = 0; i < std::max<std::size_t>(names, 1); ++i) out.push_back(t);
        }
        return out;
    }

    // Also called with a result field, which may be a bare type or absent: then there are no names
    // to declare.
    void declareParameters(TSNode list) {
        if (isNull(list) || g_.sym(list) != Sym::ParameterList) return;
        Kids params(*this, list);
        for (const Child& p : params) {
            Sym s = g_.sym(p.node);
            if (s != Sym::ParameterDeclaration && s != Sym::VariadicParameterDeclaration) continue;
            Kids parts(*this, p.node);
            Value v;
            // A variadic parameter holds a slice of the written type, so its type stays empty
            // rather than name the element's.
            if (s == Sym::ParameterDeclaration) v.type = typeRef(parts.field(g_.fType));
            for (const Child& c : parts)
                if (c.field == g_.fName) declare(source(c.node), v);
        }
    }

    // ---- expressions ----
    Id add(ExprKind kind, TSNode n) {
        // An expression is added before its parts are walked, so its id is lower than theirs; the
        // links to the parts are filled in afterwards.
        Expr e;
        e.kind = kind;
        e.pos = pos(n);
        u_.exprs.push_back(e);
        return static_cast<Id>(u_.exprs.size() - 1);
    }
    // The reference lasts only until the next expression is added, which may move the vector. Walk
    // a part first, then call this to store its id.
    Expr& at(Id id) { return u_.exprs[id]; }

    // Moves scratch_[base...] into the unit's lists; returns the run's start.
    Id takeList(std::size_t base, std::uint32_t& count) {
        // Inner lists are taken before the outer one, so each run is contiguous. For f(a, g(b)),
        // starting empty, scratch_ grows to a, b; g takes b, then a, g remain for f. The unit's
        // lists hold b, a, g: g's run starts at 0 with count 1, f's at 1 with count 2.
        Id first = static_cast<Id>(u_.lists.size());
        u_.lists.insert(u_.lists.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(base), scratch_.end());
        count = static_cast<std::uint32_t>(scratch_.size() - base);
        scratch_.resize(base);
        return first;
    }

    // An expression whose sub-expressions are walked for calls only. Leaves
    // cannot hold calls and are left out, and so is the whole expression when
    // nothing is left and nobody needs it (`droppable`): the tables of
    // literals that generated code holds then cost nothing.
    Id other(TSNode n, bool keepSource, bool droppable = true) {
        Id id = add(ExprKind::Other, n);
        if (keepSource) at(id).text = keepText(n);
        std::size_t base = scratch_.size();
        {
            Kids kids(*this, n, false);
            for (const Child& c : kids) {
                if (callFree(c.node)) continue;
                Id sub = expr(c.node, false);
                if (sub != kNone) scratch_.push_back(sub);
            }
        }
        std::uint32_t count = 0;
        Id first = takeList(base, count);
        // Only the last expression can be taken back, since removing an earlier one would shift
        // the ids after it. For `a == b` both sides are leaves, so the entry goes and the result
        // is kNone; `a == f()` stays because of its call.
        if (count == 0 && droppable && !keepSource && id + 1 == u_.exprs.size()) {
            u_.exprs.pop_back();
            return kNone;
        }
        at(id).first = first;
        at(id).count = count;
        return id;
    }

    // True for a leaf, and for an element of a composite literal that is one:
    // told without walking, since tables of them are large.
    bool callFree(TSNode n) const {
        switch (g_.sym(n)) {
            case Sym::Comment:
            case Sym::InterpretedString:
            case Sym::RawString: return true;
            case Sym::LiteralElement: return ts_node_named_child_count(n) == 1 && callFree(ts_node_named_child(n, 0));
            // Key and value must both be leaves: `1: "a"` is passed over, while `1: f()` has to be
            // walked for its call.
            case Sym::KeyedElement:
                return ts_node_named_child_count(n) == 2 && callFree(ts_node_named_child(n, 0)) &&
                       callFree(ts_node_named_child(n, 1));
            default: return ts_node_named_child_count(n) == 0;
        }
    }

    // With keepSource the result is never kNone. Without it, an expression that holds no call may
    // be dropped, so callers have to expect kNone.
    Id expr(TSNode n, bool keepSource) {
        Depth d(*this, n);
        // A bare expression takes the place of the part that is too deep, so the parent's links
        // and lists keep their shape; nothing below it is recorded.
        if (!d.ok) {
            Id id = add(ExprKind::Other, n);
            if (keepSource) at(id).text = keepText(n);
            return id;
        }
        switch (g_.sym(n)) {
            case Sym::ParenthesizedExpression: {
                TSNode inner = ts_node_named_child(n, 0);
                if (isNull(inner)) return other(n, keepSource);
                // Parentheses get no expression of their own: the inner id is passed on, with its
                // own position, and only the kept text is widened to include them.
                Id id = expr(inner, keepSource);
                if (keepSource) at(id).text = keepText(n);
                return id;
            }
            case Sym::Identifier: {
                Id id = add(ExprKind::Name, n);
                std::string_view name = source(n);
                at(id).name = u_.keep(name);
                at(id).text = at(id).name;
                // Resolved now, because the next declaration or the end of a scope may bind the
                // name to something else.
                at(id).local = lookup(name);
                return id;
            }
            case Sym::SelectorExpression: {
                Id id = add(ExprKind::Selector, n);
                if (keepSource) at(id).text = keepText(n);
                TSNode operand = ts_node_child_by_field_id(n, g_.fOperand);
                TSNode field = ts_node_child_by_field_id(n, g_.fField);
                // The operand always keeps its source, whatever was asked for the selector: for
                // db.Query it is the text of the receiver.
                Id op = isNull(operand) ? kNone : expr(operand, true);
                at(id).operand = op;
                if (!isNull(field)) {
                    at(id).name = keep(field);
                    // In a chain broken over several lines the name can stand on a later line than
                    // the selector, which begins where its operand does.
                    at(id).namePos = pos(field);
                }
                return id;
            }
            case Sym::CallExpression: return call(n, keepSource);
            case Sym::InterpretedString: {
                Id id = add(ExprKind::String, n);
                // Both string forms put their decoded text in name, so a reader of the unit need
                // not tell them apart.
                at(id).name = u_.keep(decodeInterpreted(source(n)));
                return id;
            }
            case Sym::RawString: {
                Id id = add(ExprKind::String, n);
                at(id).name = u_.keep(decodeRaw(source(n)));
                return id;
            }
            case Sym::IntLiteral:
            case Sym::FloatLiteral:
            case Sym::RuneLiteral:
            case Sym::ImaginaryLiteral:
            case Sym::True:
            case Sym::False:
            case Sym::Nil:
            case Sym::Iota: {
                Id id = add(ExprKind::Literal, n);
                at(id).text = keep(n);
                return id;
            }
            case Sym::BinaryExpression: {
                TSNode op = ts_node_child_by_field_id(n, g_.fOperator);
                // Only + can join strings; with another operator the operands are walked for calls
                // alone. Types are not checked, so a sum of numbers is a Concat too. a + b + c
                // leans left: operand is the Concat of a and b, right is c, and each further +
                // costs a level of Depth.
                if (isNull(op) || source(op) != "+") return other(n, keepSource);
                Id id = add(ExprKind::Concat, n);
                if (keepSource) at(id).text = keepText(n);
                TSNode left = ts_node_child_by_field_id(n, g_.fLeft);
                TSNode right = ts_node_child_by_field_id(n, g_.fRight);
                Id l = isNull(left) ? kNone : expr(left, false);
                Id r = isNull(right) ? kNone : expr(right, false);
                at(id).operand = l;
                at(id).right = r;
                return id;
            }
            case Sym::UnaryExpression: {
                TSNode op = ts_node_child_by_field_id(n, g_.fOperator);
                std::string_view o = isNull(op) ? "" : source(op);
                TSNode operand = ts_node_child_by_field_id(n, g_.fOperand);
                // & and * keep the link to what they apply to. For the rest, such as !, - and the
                // receive <-, only calls inside the operand matter.
                if ((o != "&" && o != "*") || isNull(operand)) return other(n, keepSource);
                Id id = add(ExprKind::Indirect, n);
                if (keepSource) at(id).text = keepText(n);
                Id inner = expr(operand, false);
                at(id).operand = inner;
                return id;
            }
            case Sym::CompositeLiteral: {
                Id id = other(n, keepSource, false);  // the elements may hold calls
                // The false above keeps the entry from being dropped, so the id is valid here even
                // when no element holds a call.
                at(id).kind = ExprKind::Composite;
                at(id).type = typeRef(ts_node_child_by_field_id(n, g_.fType));
                return id;
            }
            case Sym::TypeAssertion: {
                Id id = add(ExprKind::Assert, n);
                if (keepSource) at(id).text = keepText(n);
                TSNode operand = ts_node_child_by_field_id(n, g_.fOperand);
                Id inner = isNull(operand) ? kNone : expr(operand, false);
                at(id).operand = inner;
                at(id).type = typeRef(ts_node_child_by_field_id(n, g_.fType));
                return id;
            }
            case Sym::FuncLiteral: {
                Id id = add(ExprKind::FuncLit, n);
                // The signature stands for the literal; its statements follow the
                // enclosing statement as statements of their own.
                TSNode body = ts_node_child_by_field_id(n, g_.fBody);
                std::string_view all = source(n);
                // Everything before the body: the text becomes, for instance, `func(tx *sql.Tx)
                // error {...}`, and it is kept even without keepSource.
                std::size_t head = isNull(body) ? all.size() : ts_node_start_byte(body) - ts_node_start_byte(n);
                std::string text(all.substr(0, std::min(head, kMaxText)));
                while (!text.empty() && text.back() == ' ') text.pop_back();
                text += " {...}";
                at(id).text = u_.keep(text);
                // Only queued: walking the body now would put its statements ahead of the one that
                // contains the literal.
                funcLits_.push_back(n);
                return id;
            }
            case Sym::Comment: return add(ExprKind::Other, n);
            default: return other(n, keepSource);
        }
    }

    Id call(TSNode n, bool keepSource) {
        TSNode callee = ts_node_child_by_field_id(n, g_.fFunction);
        TSNode args = ts_node_child_by_field_id(n, g_.fArguments);
        // new(T) creates a T: no call the model needs, a type the resolver does.
        if (!isNull(callee) && g_.sym(callee) == Sym::Identifier && source(callee) == "new" &&
            lookup("new") < 0 && !isNull(args) && ts_node_named_child_count(args) == 1) {
            Id id = add(ExprKind::Composite, n);
            if (keepSource) at(id).text = keepText(n);
            at(id).type = typeRef(ts_node_named_child(args, 0));
            return id;
        }
        Id id = add(ExprKind::Call, n);
        if (keepSource) at(id).text = keepText(n);
        // For db.Query(x) the operand is the Selector named Query. A callee that is neither a name
        // nor holds a call, such as fs[0], leaves kNone here.
        Id c = isNull(callee) ? kNone : expr(callee, false);
        at(id).operand = c;
        std::size_t base = scratch_.size();
        if (!isNull(args)) {
            Kids kids(*this, args);
            for (const Child& a : kids) {
                Sym s = g_.sym(a.node);
                // A comment between arguments would shift the numbers of those after it.
                if (s == Sym::Comment) continue;
                if (s == Sym::VariadicArgument) {
                    TSNode inner = ts_node_named_child(a.node, 0);
                    Id v = isNull(inner) ? other(a.node, true) : expr(inner, true);
                    // The flag tells that this one argument stands for a whole list; its text is
                    // replaced to include the dots.
                    at(v).variadic = true;
                    at(v).text = keepText(a.node);
                    scratch_.push_back(v);
                } else {
                    // Asking for the source rules out kNone, so the place in the list is the
                    // argument's number.
                    scratch_.push_back(expr(a.node, true));
                }
            }
        }
        std::uint32_t count = 0;
        Id first = takeList(base, count);
        at(id).first = first;
        at(id).count = count;
        return id;
    }

    // ---- declarations ----
    // The names and values of a const or var spec. Values pair with names one
    // to one, or one call gives every name one of its results.
    // `names`, when given, gets each name as a view of the source.
    void spec(TSNode spec, bool constant, std::vector<Value>& out, std::vector<std::string_view>* names = nullptr) {
        Kids parts(*this, spec);
        Value proto;
        proto.constant = constant;
        proto.type = typeRef(parts.field(g_.fType));
        std::size_t base = scratch_.size();
        TSNode values = parts.field(g_.fValue);
        if (!isNull(values)) {
            Kids vs(*this, values);
            for (const Child& v : vs)
                if (g_.sym(v.node) != Sym::Comment) scratch_.push_back(expr(v.node, false));
        }
        std::vector<Id> inits(scratch_.begin() + static_cast<std::ptrdiff_t>(base), scratch_.end());
        std::uint8_t index = 0;
        for (const Child& c : parts) {
            if (c.field != g_.fName) continue;
            Value v = proto;
            v.name = keep(c.node);
            // These must be views of the source, because declare uses them as keys: a view of the
            // pool would dangle once the pool grows.
            if (names) names->push_back(source(c.node));
            // In `var a, b = x, g()` a takes value 0 and b value 1. Names beyond the last value
            // get no init.
            if (inits.size() > index && inits.size() > 1) {
                v.init = inits[index];
                v.single = true;
            } else if (inits.size() == 1) {
                // One value for all names: in `var a, err = f()` both point at the same call, a as
                // result 0 with single set, err as result 1 without it.
                v.init = inits[0];
                v.result = index;
                v.single = index == 0;
            }
            out.push_back(v);
            // Stops at 255, since wrapping round to 0 would make a later name look like the first.
            if (index < 255) ++index;
        }
        // The values stay in scratch_ as the caller's statement roots.
    }

    // An alias keeps its target, a struct its fields and an interface its methods; a type such as
    // `type ID int64` keeps just its name.
    void typeSpec(TSNode spec) {
        Kids parts(*this, spec);
        TypeDecl decl;
        decl.name = keep(parts.field(g_.fName));
        TSNode body = parts.field(g_.fType);
        if (decl.name.empty()) return;
        bool alias = false;
        // The = is an unnamed token directly under the spec, so all children are searched and not
        // just the named ones.
        for (std::uint32_t i = 0; i < ts_node_child_count(spec); ++i)
            if (source(ts_node_child(spec, i)) == "=") alias = true;
        if (alias) {
            decl.aliasOf = typeRef(body);
        } else if (!isNull(body) && g_.sym(body) == Sym::StructType) {
            structFields(body, decl);
        } else if (!isNull(body) && g_.sym(body) == Sym::InterfaceType) {
            decl.isInterface = true;
            Kids elems(*this, body);
            for (const Child& m : elems) {
                // Embedded interfaces and type unions are not methods and are passed over.
                if (g_.sym(m.node) != Sym::MethodElem) continue;
                Function f;
                // The methods of an interface are listed among the functions too, with the
                // interface as receiver, so their result types are found in the same place as
                // those of other methods.
                f.receiver = decl.name;
                f.name = keep(ts_node_child_by_field_id(m.node, g_.fName));
                f.results = results(ts_node_child_by_field_id(m.node, g_.fResult));
                f.inInterface = true;
                decl.methods.push_back(f.name);
                u_.functions.push_back(std::move(f));
            }
        }
        u_.types.push_back(std::move(decl));
    }

    void structFields(TSNode structType, TypeDecl& decl) {
        TSNode list = ts_node_named_child(structType, 0);
        if (isNull(list)) return;
        Kids fields(*this, list);
        for (const Child& f : fields) {
            if (g_.sym(f.node) != Sym::FieldDeclaration) continue;
            Kids parts(*this, f.node);
            TypeRef t = typeRef(parts.field(g_.fType));
            bool named = false;
            for (const Child& c : parts) {
                if (c.field != g_.fName) continue;
                named = true;
                // `A, B int` gives two fields of one type.
                decl.fields.push_back({keep(c.node), t, false});
            }
            // An embedded field is known by its type's name: *sql.DB becomes a field called DB.
            if (!named && !t.name.empty()) decl.fields.push_back({t.name, t, true});
        }
    }

    void importSpec(TSNode spec) {
        TSNode name = ts_node_child_by_field_id(spec, g_.fName);
        TSNode path = ts_node_child_by_field_id(spec, g_.fPath);
        if (isNull(path)) return;
        std::string p = g_.sym(path) == Sym::RawString ? decodeRaw(source(path)) : decodeInterpreted(source(path));
        std::string alias;
        if (!isNull(name)) {
            alias = std::string(source(name));
            // Neither form gives a qualifier: `_` imports for side effects only, and `.` makes the
            // package's names usable bare.
            if (alias == "_" || alias == ".") return;
        } else {
            alias = defaultImportName(p);
        }
        u_.imports.push_back({u_.keep(alias), u_.keep(p)});
    }

    // The name a package is known by when imported without one: its path's last
    // element, less a major version (pgx/v5 is pgx, yaml.v3 is yaml) and the
    // go- or -go that repository names carry.
    static std::string defaultImportName(std::string_view path) {
        // A v followed by digits alone: v5 passes, v and v1beta do not.
        auto isVersion = [](std::string_view s) {
            if (s.size() < 2 || s[0] != 'v') return false;
            for (char c : s.substr(1))
                if (c < '0' || c > '9') return false;
            return true;
        };
        std::size_t slash = path.rfind('/');
        std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        // For "x/go-foo/v2" the last element is a version, so the one before it, go-foo, is taken,
        // and dropping the prefix below leaves foo.
        if (isVersion(last) && slash != std::string_view::npos) {
            std::string_view rest = path.substr(0, slash);
            std::size_t s2 = rest.rfind('/');
            last = s2 == std::string_view::npos ? rest : rest.substr(s2 + 1);
        }
        std::size_t dotv = last.rfind(".v");
        if (dotv != std::string_view::npos && isVersion(last.substr(dotv + 1))) last = last.substr(0, dotv);
        // The size check keeps an element that is just "go-" from becoming empty.
        if (last.size() > 3 && last.substr(0, 3) == "go-") last.remove_prefix(3);
        if (last.size() > 3 && (last.substr(last.size() - 3) == "-go" || last.substr(last.size() - 3) == ".go"))
            last.remove_suffix(3);
        return std::string(last);
    }

    // A top-level import, const or type declaration, through the query.
    void declaration(TSNode decl) {
        // The thread has one query cursor, so nothing called in the loop may start another query;
        // the spec functions use only the tree cursor.
        TSQueryCursor* qc = tp_.query;
        ts_query_cursor_exec(qc, g_.declarations, decl);
        TSQueryMatch m;
        while (ts_query_cursor_next_match(qc, &m)) {
            TSNode specNode{};
            std::uint32_t what = UINT32_MAX;
            bool top = false;
            for (std::uint16_t i = 0; i < m.capture_count; ++i) {
                const TSQueryCapture& c = m.captures[i];
                if (c.index == g_.capDecl) {
                    top = ts_node_eq(c.node, decl);
                } else {
                    specNode = c.node;
                    what = c.index;
                }
            }
            // Declarations inside the function literals of a variable's value are
            // the walk's, with their scopes.
            if (!top || what == UINT32_MAX) continue;
            if (what == g_.capImport) {
                importSpec(specNode);
            } else if (what == g_.capType) {
                typeSpec(specNode);
            } else {
                // Constants hold no calls: declarations, not statements.
                std::size_t base = scratch_.size();
                spec(specNode, true, u_.globals);
                // Only the roots are discarded. The expressions stay in the unit, since the init
                // ids of the constants point at them.
                scratch_.resize(base);
            }
        }
    }

    // By hand, not through the query: a variable's value can be a table of a
    // million elements, and the query would walk it all.
    void packageVariables(TSNode decl) {
        auto one = [&](TSNode spec) {
            std::size_t base = scratch_.size();
            std::size_t before = u_.globals.size();
            this->spec(spec, false, u_.globals);
            // `var x int` has no value to evaluate: x is recorded as a global but makes no
            // statement.
            if (u_.globals.size() == before || scratch_.size() == base) {
                scratch_.resize(base);
                return;
            }
            // No other statement is being gathered at package level, so the default litBase of all
            // queued literals is right here.
            statement(fe::kDeclarationStatement, spec, base);
        };
        Kids kids(*this, decl, false);
        for (const Child& c : kids) {
            if (g_.sym(c.node) == Sym::VarSpec) {
                one(c.node);
            } else if (g_.sym(c.node) == Sym::VarSpecList) {
                Kids specs(*this, c.node, false);
                for (const Child& sc : specs)
                    if (g_.sym(sc.node) == Sym::VarSpec) one(sc.node);
            }
        }
    }

    // Receiver, parameters, named results and body share one scope, which is why the body goes
    // through blockBody and not scopedBlock.
    void function(TSNode n, bool method) {
        Kids parts(*this, n);
        Function f;
        f.name = keep(parts.field(g_.fName));
        f.results = results(parts.field(g_.fResult));
        pushScope();
        if (method) {
            TSNode recv = parts.field(g_.fReceiver);
            if (!isNull(recv)) {
                TSNode p = ts_node_named_child(recv, 0);
                // For `(r *Repo)` this is Repo: the pointer is dropped, so methods on Repo and on
                // *Repo come under one name.
                if (!isNull(p)) f.receiver = typeRef(ts_node_child_by_field_id(p, g_.fType)).name;
                declareParameters(recv);
            }
        }
        declareParameters(parts.field(g_.fParameters));
        declareParameters(parts.field(g_.fResult));
        u_.functions.push_back(std::move(f));
        TSNode body = parts.field(g_.fBody);
        // Go allows a function declared without a body, for code written outside Go.
        if (!isNull(body)) blockBody(body);
        popScope();
    }

    // Reads the children of the file, or of an Error node met at that level, as declarations.
    void topLevel(TSNode node) {
        Kids kids(*this, node);
        for (const Child& c : kids) {
            switch (g_.sym(c.node)) {
                case Sym::PackageClause: {
                    TSNode name = ts_node_named_child(c.node, 0);
                    if (!isNull(name) && u_.packageName.empty()) u_.packageName = keep(name);
                    break;
                }
                case Sym::ImportDeclaration:
                case Sym::ConstDeclaration:
                case Sym::TypeDeclaration: declaration(c.node); break;
                case Sym::VarDeclaration: packageVariables(c.node); break;
                case Sym::FunctionDeclaration: function(c.node, false); break;
                case Sym::MethodDeclaration: function(c.node, true); break;
                case Sym::Comment: break;
                case Sym::Error: {
                    // Declarations inside a broken stretch are read as if they stood in the file
                    // directly. Error nodes can nest, hence the Depth.
                    Depth d(*this, c.node);
                    if (d.ok) topLevel(c.node);
                    break;
                }
                default: statementNode(c.node); break;
            }
        }
    }

    // ---- statements ----
    // Pushes a statement whose roots are scratch_[base...], then walks the
    // function literals that its expressions hold.
    void statement(std::int32_t type, TSNode n, std::size_t base, std::size_t litBase = SIZE_MAX) {
        Statement s;
        s.type = type;
        s.pos = pos(n);
        s.first = takeList(base, s.count);
        // Pushed before the literals are walked: for run(func() { a() }) the statement of run
        // comes first and that of a() after it. Literals queued below litBase belong to something
        // still being gathered and stay queued.
        u_.statements.push_back(s);
        funcLiterals(litBase == SIZE_MAX ? 0 : litBase);
    }

    void funcLiterals(std::size_t from) {
        if (funcLits_.size() <= from) return;
        // Taken out of the queue first, because the bodies queue literals of their own, which
        // their statements take while this loop runs.
        std::vector<TSNode> lits(funcLits_.begin() + static_cast<std::ptrdiff_t>(from), funcLits_.end());
        funcLits_.resize(from);
        for (TSNode lit : lits) {
            Depth d(*this, lit);
            if (!d.ok) continue;
            // The enclosing scopes are still open, so a closure that uses an outer variable finds
            // its local.
            pushScope();
            declareParameters(ts_node_child_by_field_id(lit, g_.fParameters));
            declareParameters(ts_node_child_by_field_id(lit, g_.fResult));
            TSNode body = ts_node_child_by_field_id(lit, g_.fBody);
            if (!isNull(body)) blockBody(body);
            popScope();
        }
    }

    // Opens no scope; the caller decides whether the block has one of its own.
    void blockBody(TSNode block) {
        Depth d(*this, block);
        if (!d.ok) return;
        Kids kids(*this, block);
        for (const Child& c : kids) statementNode(c.node);
    }

    void scopedBlock(TSNode block) {
        if (isNull(block)) return;
        pushScope();
        blockBody(block);
        popScope();
    }

    // A dropped expression still pushes its kNone, so that value i stays at place i when
    // declareNames pairs values with names.
    void roots(TSNode list) {
        if (isNull(list)) return;
        Kids kids(*this, list);
        for (const Child& c : kids)
            if (g_.sym(c.node) != Sym::Comment) scratch_.push_back(expr(c.node, false));
    }

    // Only plain names count. `x.f = v` or `a[i] = v` changes what the name holds, while the name
    // itself is not assigned.
    void markAssigned(TSNode left) {
        Kids kids(*this, left);
        for (const Child& c : kids) {
            if (g_.sym(c.node) != Sym::Identifier) continue;
            std::string_view name = source(c.node);
            std::int32_t local = lookup(name);
            if (local >= 0) {
                u_.locals[static_cast<std::size_t>(local)].reassigned = true;
            } else if (name != "_") {
                // No local has this name, so it is noted as a package variable by name alone; its
                // declaration may come further down.
                u_.assignedGlobals.push_back(u_.keep(name));
            }
        }
    }

    // Names declared by `left := right` or `left = <-ch` in a range or receive.
    void declareNames(TSNode left, const std::vector<Id>& inits) {
        if (isNull(left)) return;
        Kids kids(*this, left);
        // Counts `_` as well, though declare skips it: in `_, err := f()` err must be result 1.
        std::uint8_t index = 0;
        for (const Child& c : kids) {
            if (g_.sym(c.node) != Sym::Identifier) continue;
            Value v;
            if (inits.size() > 1 && index < inits.size()) {
                v.init = inits[index];
                v.single = true;
            } else if (inits.size() == 1) {
                v.init = inits[0];
                v.result = index;
                v.single = index == 0;
            }
            declare(source(c.node), v);
            if (index < 255) ++index;
        }
    }

    // Range and receive have one node kind for both operators, so the source between the two sides
    // decides: `i := range xs` declares i, `i = range xs` assigns to it.
    bool defines(TSNode left, TSNode right) const {
        if (isNull(left) || isNull(right)) return false;
        std::uint32_t b = ts_node_end_byte(left), e = ts_node_start_byte(right);
        return b <= e && e <= src_.size() && src_.substr(b, e - b).find(":=") != std::string_view::npos;
    }

    // A simple statement: its expressions go to scratch_, its names are declared.
    // Returns its statement type.
    std::int32_t simple(TSNode n) {
        switch (g_.sym(n)) {
            case Sym::ShortVarDeclaration: {
                std::size_t base = scratch_.size();
                // The right side goes first: in `x := f(x)` the argument is the outer x, and it
                // would be bound to the new one if the names were declared earlier.
                roots(ts_node_child_by_field_id(n, g_.fRight));
                std::vector<Id> inits(scratch_.begin() + static_cast<std::ptrdiff_t>(base), scratch_.end());
                declareNames(ts_node_child_by_field_id(n, g_.fLeft), inits);
                return fe::kDeclarationStatement;
            }
            case Sym::AssignmentStatement: {
                TSNode left = ts_node_child_by_field_id(n, g_.fLeft);
                // The left side can hold calls too, as in `m[key()] = v`; its roots come before
                // those of the right.
                roots(left);
                roots(ts_node_child_by_field_id(n, g_.fRight));
                if (!isNull(left)) markAssigned(left);
                return fe::kExpressionStatement;
            }
            case Sym::SendStatement:
                scratch_.push_back(exprOrNone(ts_node_child_by_field_id(n, g_.fChannel)));
                scratch_.push_back(exprOrNone(ts_node_child_by_field_id(n, g_.fValue)));
                return fe::kExpressionStatement;
            case Sym::ReceiveStatement: {
                TSNode left = ts_node_child_by_field_id(n, g_.fLeft);
                TSNode right = ts_node_child_by_field_id(n, g_.fRight);
                scratch_.push_back(exprOrNone(right));
                if (defines(left, right)) {
                    // The names get no init, because they hold what the channel delivers and not
                    // the channel expression.
                    declareNames(left, {});
                } else if (!isNull(left)) {
                    markAssigned(left);
                }
                return fe::kExpressionStatement;
            }
            default: {
                // expression, inc and dec statements: one expression
                TSNode e = ts_node_named_child(n, 0);
                if (!isNull(e)) scratch_.push_back(expr(e, false));
                return fe::kExpressionStatement;
            }
        }
    }

    // A null node gives an empty Other expression and not kNone, so a send has its two roots,
    // channel then value, even when one is absent from the source.
    Id exprOrNone(TSNode n) { return isNull(n) ? add(ExprKind::Other, TSNode{}) : expr(n, false); }

    // A grouped declaration makes one statement, with the values of all its specs as roots.
    void localDeclaration(TSNode decl, bool constant) {
        std::size_t base = scratch_.size();
        std::size_t lits = funcLits_.size();
        std::vector<Value> values;
        std::vector<std::string_view> names;
        Kids kids(*this, decl);
        for (const Child& c : kids) {
            Sym s = g_.sym(c.node);
            if (s == Sym::ConstSpec || s == Sym::VarSpec) {
                spec(c.node, constant, values, &names);
            } else if (s == Sym::VarSpecList) {
                Kids specs(*this, c.node);
                for (const Child& sc : specs)
                    if (g_.sym(sc.node) == Sym::VarSpec) spec(sc.node, constant, values, &names);
            }
        }
        // names and values run in step, since spec adds to both for each name.
        for (std::size_t i = 0; i < values.size(); ++i) declare(names[i], values[i]);
        statement(fe::kDeclarationStatement, decl, base, lits);
    }

    void statementNode(TSNode n) {
        Depth d(*this, n);
        if (!d.ok) return;
        // Both marks are taken before anything is pushed: what lies above them later belongs to
        // this statement.
        std::size_t base = scratch_.size();
        std::size_t lits = funcLits_.size();
        switch (g_.sym(n)) {
            case Sym::Comment:
            case Sym::EmptyStatement: return;
            case Sym::ShortVarDeclaration:
            case Sym::AssignmentStatement:
            case Sym::ExpressionStatement:
            case Sym::IncStatement:
            case Sym::DecStatement:
            case Sym::SendStatement: {
                std::int32_t type = simple(n);
                statement(type, n, base, lits);
                return;
            }
            case Sym::VarDeclaration: localDeclaration(n, false); return;
            case Sym::ConstDeclaration: localDeclaration(n, true); return;
            case Sym::TypeDeclaration: statement(fe::kDeclarationStatement, n, base, lits); return;
            case Sym::ReturnStatement:
                // The returned values are wrapped in one list node; a bare return has none and
                // gives a statement without roots.
                roots(ts_node_named_child(n, 0));
                statement(fe::kReturnStatement, n, base, lits);
                return;
            case Sym::GoStatement:
            case Sym::DeferStatement: {
                TSNode e = ts_node_named_child(n, 0);
                if (!isNull(e)) scratch_.push_back(expr(e, false));
                statement(fe::kOtherStatement, n, base, lits);
                return;
            }
            case Sym::BreakStatement:
            case Sym::ContinueStatement:
            case Sym::GotoStatement:
            case Sym::FallthroughStatement: statement(fe::kOtherStatement, n, base, lits); return;
            case Sym::Block:
                // A free-standing block gets a statement without roots ahead of its contents. The
                // bodies of functions, if and for get none.
                statement(fe::kBlockStatement, n, base, lits);
                scopedBlock(n);
                return;
            case Sym::LabeledStatement: {
                Kids kids(*this, n);
                // The label makes no statement; the statement it marks is walked as if it stood
                // alone.
                for (const Child& c : kids)
                    if (c.field != g_.fLabel) statementNode(c.node);
                return;
            }
            case Sym::IfStatement: ifStatement(n, base, lits); return;
            case Sym::ForStatement: forStatement(n, base, lits); return;
            case Sym::ExpressionSwitchStatement:
            case Sym::TypeSwitchStatement:
            case Sym::SelectStatement: switchStatement(n, base, lits); return;
            case Sym::Error: {
                // What the parser could not place: its expressions as statements, so
                // that the calls in a broken line are still seen.
                Kids kids(*this, n);
                for (const Child& c : kids) statementNode(c.node);
                return;
            }
            default:
                // An expression where a statement is expected, as can happen inside an Error node.
                scratch_.push_back(expr(n, false));
                statement(fe::kExpressionStatement, n, base, lits);
                return;
        }
    }

    // One scope spans the initializer, the condition and both branches: in `if err := f(); err !=
    // nil {...} else {...}` err is known in the else as well. The statement, with the
    // initializer's and condition's expressions as roots, is pushed before either branch.
    void ifStatement(TSNode n, std::size_t base, std::size_t lits) {
        pushScope();
        TSNode init = ts_node_child_by_field_id(n, g_.fInitializer);
        if (!isNull(init)) simple(init);
        TSNode cond = ts_node_child_by_field_id(n, g_.fCondition);
        if (!isNull(cond)) scratch_.push_back(expr(cond, false));
        statement(fe::kIfStatement, n, base, lits);
        scopedBlock(ts_node_child_by_field_id(n, g_.fConsequence));
        TSNode alt = ts_node_child_by_field_id(n, g_.fAlternative);
        if (!isNull(alt)) {
            if (g_.sym(alt) == Sym::IfStatement) {
                // An else-if is a statement of its own but is walked inside this scope, so it sees
                // the names declared by the ifs before it.
                statementNode(alt);
            } else {
                scopedBlock(alt);
            }
        }
        popScope();
    }

    void forStatement(TSNode n, std::size_t base, std::size_t lits) {
        pushScope();
        TSNode body{};
        Kids kids(*this, n);
        for (const Child& c : kids) {
            if (c.field == g_.fBody) {
                // Only noted for now: the loop's own statement has to come before those of the
                // body.
                body = c.node;
                continue;
            }
            switch (g_.sym(c.node)) {
                case Sym::ForClause: {
                    TSNode init = ts_node_child_by_field_id(c.node, g_.fInitializer);
                    if (!isNull(init)) simple(init);
                    TSNode cond = ts_node_child_by_field_id(c.node, g_.fCondition);
                    if (!isNull(cond)) scratch_.push_back(expr(cond, false));
                    TSNode update = ts_node_child_by_field_id(c.node, g_.fUpdate);
                    if (!isNull(update)) simple(update);
                    break;
                }
                case Sym::RangeClause: {
                    TSNode left = ts_node_child_by_field_id(c.node, g_.fLeft);
                    TSNode right = ts_node_child_by_field_id(c.node, g_.fRight);
                    // Read before the names are declared, so that `for _, x := range x` ranges
                    // over the outer x.
                    if (!isNull(right)) scratch_.push_back(expr(right, false));
                    if (defines(left, right)) {
                        // No init: the names take keys and elements, not the ranged value itself.
                        declareNames(left, {});
                    } else if (!isNull(left)) {
                        markAssigned(left);
                    }
                    break;
                }
                case Sym::Comment: break;
                // A loop with just a condition, as in `for ok() {...}`, has it directly as a
                // child.
                default: scratch_.push_back(expr(c.node, false)); break;
            }
        }
        statement(fe::kLoopStatement, n, base, lits);
        scopedBlock(body);
        popScope();
    }

    // Switch and select: the calls of the header and of the case values are
    // the statement's; each case's statements follow in a scope of their own.
    void switchStatement(TSNode n, std::size_t base, std::size_t lits) {
        pushScope();
        Kids kids(*this, n);
        for (const Child& c : kids) {
            if (c.field == g_.fInitializer) {
                simple(c.node);
            } else if (c.field == g_.fValue) {
                scratch_.push_back(expr(c.node, false));
            } else if (c.field == g_.fAlias) {
                declareNames(c.node, {});
            } else if (g_.sym(c.node) == Sym::ExpressionCase) {
                // The values of all cases become roots of the single switch statement, which is
                // why the bodies wait for a second pass.
                roots(ts_node_child_by_field_id(c.node, g_.fValue));
            } else if (g_.sym(c.node) == Sym::CommunicationCase) {
                TSNode comm = ts_node_child_by_field_id(c.node, g_.fCommunication);
                if (!isNull(comm)) {
                    // Only the channel side is read here. The received names belong to the scope
                    // of the case, which the second pass opens.
                    TSNode right = g_.sym(comm) == Sym::ReceiveStatement ? ts_node_child_by_field_id(comm, g_.fRight)
                                                                         : TSNode{};
                    if (g_.sym(comm) == Sym::SendStatement) {
                        simple(comm);
                    } else if (!isNull(right)) {
                        scratch_.push_back(expr(right, false));
                    }
                }
            }
        }
        statement(fe::kSwitchStatement, n, base, lits);
        // Kids holds the nodes themselves, so the list can be gone through again although the
        // cursor has moved on.
        for (const Child& c : kids) {
            Sym s = g_.sym(c.node);
            if (s != Sym::ExpressionCase && s != Sym::TypeCase && s != Sym::DefaultCase && s != Sym::CommunicationCase)
                continue;
            pushScope();
            Kids parts(*this, c.node);
            for (const Child& p : parts) {
                // The first pass has read the case values, and the types of a type switch are no
                // expressions.
                if (p.field == g_.fValue || p.field == g_.fType) continue;
                if (p.field == g_.fCommunication) {
                    if (g_.sym(p.node) == Sym::ReceiveStatement) {
                        TSNode left = ts_node_child_by_field_id(p.node, g_.fLeft);
                        if (defines(left, ts_node_child_by_field_id(p.node, g_.fRight))) declareNames(left, {});
                    }
                    continue;
                }
                statementNode(p.node);
            }
            popScope();
        }
        popScope();
    }

    const GoGrammar& g_;
    std::string_view src_;
    GoUnit& u_;
    ThreadParser& tp_;
    bool ascii_ = true;
    // The start of the line, the byte and the character count of the last position worked out by
    // pos. The first start value can match no line.
    std::uint32_t cacheLine_ = UINT32_MAX, cacheByte_ = 0;
    std::int32_t cacheChars_ = 0;
    int depth_ = 0;
    bool tooDeep_ = false;
    std::int32_t tooDeepLine_ = 0;
    // Emptied child lists awaiting the next Kids; there are about as many as were ever in use at
    // once.
    std::vector<std::vector<Child>> spare_;
    // A stack of expression ids. Whoever pushes notes the size beforehand and cuts back to it,
    // normally through takeList.
    std::vector<Id> scratch_;
    // Function literals met in expressions and not yet walked.
    std::vector<TSNode> funcLits_;
    // The innermost binding of each name, as an index into the unit's locals. The keys are views
    // of the source.
    std::unordered_map<std::string_view, std::int32_t> bindings_;
    // The name and former index for each declaration, -1 for none, in order of declaration.
    std::vector<std::pair<std::string_view, std::int32_t>> undo_;
    // The size of undo_ at the start of each open scope.
    std::vector<std::size_t> marks_;
};

// "a/b/c.go" gives "a/b"; a path without a slash gives an empty folder.
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<GoUnit> readGo(const frontend::SourceFile& file) {
    // One parser for each thread, made on first use, so threads can read files at the same time
    // without sharing tree-sitter objects.
    thread_local ThreadParser tp;
    auto unit = std::make_unique<GoUnit>();
    unit->path = file.path;
    unit->dir = folderOf(file.path);
    TSTree* tree = ts_parser_parse_string(tp.parser, nullptr, file.text.data(), static_cast<std::uint32_t>(file.text.size()));
    if (!tree) {
        unit->warnings.push_back({0, "the Go parser gave no tree"});
        return unit;
    }
    // The Reader is a temporary and gone at the end of this line, before the tree its nodes point
    // into is deleted.
    Reader(file.text, *unit, tp).file(ts_tree_root_node(tree));
    ts_tree_delete(tree);
    return unit;
}

}  // namespace host::go
