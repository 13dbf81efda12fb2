// The reader's expressions: names, attributes, calls with their arguments,
// strings (escapes decoded, f-strings kept in parts) and the containers
// (lambdas, comprehensions) whose calls count as the statement's. What else
// an expression is matters only for the calls inside it.
#include "scanner/python/FileReader.h"

#include "scanner/python/Strings.h"

#include <string>
#include <string_view>
#include <vector>

namespace scanner::python {

// Turns a syntax node into an entry of unit_.exprs and returns its index. This entry guards
// against null nodes and depth, exprInner picks the case by node type, and call, string and
// element come back here for what they hold. Operands are added before the expression that names
// them, an order the compaction in keepReached relies on. Reading also has effects: calls_ counts
// calls, lambdas and comprehensions, and a := binds its name on the way. A null node gives kNone;
// a node too deep gives an Other without operands, so calls below it are not read.
Index PythonFileReader::expr(TSNode n) {
    if (ts_node_is_null(n)) return kNone;
    if (tooDeep(n)) return add(make(ExprKind::Other, n));
    ++depth_;
    const Index e = exprInner(n);
    --depth_;
    return e;
}

Index PythonFileReader::exprInner(TSNode n) {
    switch (type(n)) {
        case T::Identifier: {
            Draft e = make(ExprKind::Name, n);
            e.text = std::string(source(n));
            return add(std::move(e));
        }
        case T::Attribute: {
            Draft e = make(ExprKind::Attribute, n);
            e.a = expr(field(n, g_.fObject));
            TSNode name = field(n, g_.fAttribute);
            if (!ts_node_is_null(name)) {
                e.text = std::string(source(name));
                const TSPoint p = ts_node_start_point(name);
                e.nameLine = static_cast<std::int32_t>(p.row) + 1;
                e.nameColumn = column(p, ts_node_start_byte(name));
            }
            return add(std::move(e));
        }
        case T::Call: return call(n);
        case T::Subscript: {
            Draft e = make(ExprKind::Subscript, n);
            // The object goes to a and whatever else the brackets hold to the list: with children
            // i and j, x[i, j] gives a = x and list = {i, j}.
            for (auto [c, f] : fieldChildren(n)) {
                if (f == g_.fValue) e.a = expr(c);
                else e.list.push_back(expr(c));
            }
            return add(std::move(e));
        }
        case T::Await: {
            Draft e = make(ExprKind::Await, n);
            auto parts = children(n);
            if (!parts.empty()) e.a = expr(parts[0]);
            return add(std::move(e));
        }
        case T::String: case T::ConcatString: return string(n);
        case T::Binary: {
            TSNode op = field(n, g_.fOperator);
            const std::string_view o = ts_node_is_null(op) ? std::string_view() : source(op);
            // Only Concat and Percent have b as an operand; eachOperand passes over b for other
            // kinds. So the operands of any other operator, or of one that is missing, go into the
            // list: x * f() becomes an Other with list = {x, f()}.
            Draft e = make(o == "+" ? ExprKind::Concat : o == "%" ? ExprKind::Percent : ExprKind::Other, n);
            const Index l = expr(field(n, g_.fLeft));
            const Index r = expr(field(n, g_.fRight));
            if (e.kind == ExprKind::Other) {
                e.list = {l, r};
            } else {
                e.a = l;
                e.b = r;
            }
            return add(std::move(e));
        }
        case T::Parenthesized: {
            auto parts = children(n);
            // Parentheses leave no expression of their own: (a + b) is the Concat itself, so code
            // that tests a kind need not look through them. Any other number of children falls to
            // the Other at the end.
            if (parts.size() == 1) return expr(parts[0]);
            break;
        }
        case T::Tuple: case T::ExpressionList: case T::List: {
            // A bare a, b and a parenthesized (a, b) both become Tuple, which is the kind
            // bindTargets needs to pair values with targets; a list keeps a kind of its own and is
            // not paired.
            Draft e = make(type(n) == T::List ? ExprKind::List : ExprKind::Tuple, n);
            auto kids = children(n);
            const bool table = kids.size() >= kLeastTableElements;
            for (TSNode c : kids) e.list.push_back(table ? element(c) : expr(c));
            return add(std::move(e));
        }
        case T::Literal: return add(make(ExprKind::Literal, n));
        case T::Dictionary: {
            // Keys and values in turn; a **splat is only its calls.
            Draft e = make(ExprKind::Dict, n);
            auto kids = children(n);
            const bool table = kids.size() >= kLeastTableElements;
            for (TSNode c : kids) {
                if (type(c) != T::Pair) continue;
                const Index k = table ? element(field(c, g_.fKey)) : expr(field(c, g_.fKey));
                const Index v = table ? element(field(c, g_.fValue)) : expr(field(c, g_.fValue));
                // A pair goes in whole or not at all, so that keys stay at the even places of the
                // list and each value right after its key.
                if (k == kNone || v == kNone) continue;
                e.list.push_back(k);
                e.list.push_back(v);
            }
            // Here a is a count, not an index: it marks where the pairs end and the splats begin.
            // {'k': 1, **d} has three list entries and a = 2. Code that renumbers or follows
            // operands must leave a Dict's a alone.
            e.a = static_cast<Index>(e.list.size());
            for (TSNode c : children(n))
                if (type(c) != T::Pair) e.list.push_back(expr(c));
            return add(std::move(e));
        }
        case T::Conditional: {
            auto parts = children(n);
            if (parts.size() != 3) break;
            Draft e = make(ExprKind::Conditional, n);
            // The children stand as written, x if c else y, while the list puts the condition
            // first because it is evaluated first. The then value is named twice, by a and by the
            // list, so a walk over the operands meets it twice.
            const Index then = expr(parts[0]);
            const Index condition = expr(parts[1]);
            const Index otherwise = expr(parts[2]);
            e.a = then;
            e.list = {condition, then, otherwise};
            return add(std::move(e));
        }
        case T::Lambda: {
            Draft e = make(ExprKind::Lambda, n);
            ++calls_;  // a container is a node of the statement, as a call is
            e.a = expr(field(n, g_.fBody));
            return add(std::move(e));
        }
        case T::Comprehension: {
            // Evaluation order: each for's iterable and its conditions, then the element.
            Draft e = make(ExprKind::Comprehension, n);
            ++calls_;
            // The element is written first but evaluated last, so it is held back: [f(x) for x in
            // g() if h(x)] gives the list g(), h(x), f(x). The for's own target is neither read
            // nor bound.
            std::vector<Index> element;
            for (TSNode c : children(n)) {
                if (type(c) == T::ForIn) {
                    for (auto [p, f] : fieldChildren(c))
                        if (f == g_.fRight) e.list.push_back(expr(p));
                } else if (type(c) == T::IfClause) {
                    for (TSNode p : children(c)) e.list.push_back(expr(p));
                } else {
                    element.push_back(expr(c));
                }
            }
            e.list.insert(e.list.end(), element.begin(), element.end());
            return add(std::move(e));
        }
        case T::NamedExpr: {
            // The value is read before the name is bound, so a := nested in it binds first. The
            // value's index is returned as it is, so the binding and the surrounding expression
            // refer to the same entry.
            const Index v = expr(field(n, g_.fValue));
            TSNode name = field(n, g_.fName);
            if (type(name) == T::Identifier) {
                Binding b;
                b.name = keep(source(name));
                b.expr = v;
                bind(std::move(b));
            }
            return v;
        }
        case T::Type: {
            auto parts = children(n);
            if (parts.size() == 1) return expr(parts[0]);
            break;
        }
        default:
            break;
    }
    // Cases that left the switch with an unexpected number of children arrive here too. Strings
    // are not skipped below, since an f-string may hold calls.
    Draft e = make(ExprKind::Other, n);
    for (TSNode c : children(n)) {
        // Only the calls inside are wanted: names and literals hold none.
        if (type(c) == T::Identifier || type(c) == T::Literal) continue;
        // A keyword's name is no expression of its own.
        if (type(c) == T::KeywordArgument) {
            e.list.push_back(expr(field(c, g_.fValue)));
            continue;
        }
        e.list.push_back(expr(c));
    }
    return add(std::move(e));
}

// Reads an element of a large container and, when an equal constant was read before, returns that
// one's index and drops the new entry. A table that repeats 'GET' many times thus keeps one
// String, with the position of its first occurrence. A null node gives kNone.
Index PythonFileReader::element(TSNode n) {
    // Only a literal's own node: a constant that another node gives (a := 'x')
    // has a binding that refers to it.
    const T t = ts_node_is_null(n) ? T::Other : type(n);
    if (t != T::String && t != T::ConcatString && t != T::Literal) return expr(n);
    const Index x = expr(n);
    // Only a constant just made is given up; nothing refers to it yet.
    if (x == kNone || x != static_cast<Index>(unit_.exprs.size()) - 1) return x;
    const Expr& e = unit_.exprs[static_cast<std::size_t>(x)];
    Index shared = x;
    // A string's key is its place in the pool, offset in the high 32 bits and size in the low:
    // offset 5 and size 3 give 21474836483. A literal's key is a view into src_, which must
    // therefore stay unchanged while the map is in use.
    if (e.kind == ExprKind::String && e.text.size <= kMaxSharedText)
        shared = tableStrings_.try_emplace((std::uint64_t{e.text.offset} << 32) | e.text.size, x).first->second;
    else if (e.kind == ExprKind::Literal)
        shared = tableLiterals_.try_emplace(std::string_view(src_).substr(e.begin, e.end - e.begin), x).first->second;
    // For a new key try_emplace returns x itself and the entry stays. Otherwise x is still the
    // last entry, so popping it moves no other index; e dangles from here on.
    if (shared != x) unit_.exprs.pop_back();
    return shared;
}

Index PythonFileReader::call(TSNode n) {
    Draft e = make(ExprKind::Call, n);
    // The callee comes first, then the arguments in source order, then the call: f(g(), k=h())
    // adds f, g, g(), h, h() and last the whole call.
    e.a = expr(field(n, g_.fFunction));
    TSNode args = field(n, g_.fArguments);
    if (!ts_node_is_null(args)) {
        // In f(x for x in xs) the generator itself stands in the place of the argument list; it
        // becomes one positional argument.
        if (type(args) == T::Comprehension) {
            e.arguments.push_back({expr(args), std::string(), false});
        } else {
            for (TSNode c : children(args)) {
                Draft::Arg a;
                switch (type(c)) {
                    case T::KeywordArgument:
                        a.keyword = std::string(source(field(c, g_.fName)));
                        a.value = expr(field(c, g_.fValue));
                        break;
                    case T::ListSplat: case T::DictSplat: {
                        auto parts = children(c);
                        a.unpacked = true;
                        if (type(c) == T::DictSplat) a.keyword = "**";  // goes with the keywords
                        a.value = parts.empty() ? kNone : expr(parts[0]);
                        break;
                    }
                    default:
                        a.value = expr(c);
                        break;
                }
                // An argument that gave no expression gets no entry, so bindAppend can take the
                // value of a sole argument without a test for kNone.
                if (a.value != kNone) e.arguments.push_back(std::move(a));
            }
        }
    }
    ++calls_;
    return add(std::move(e));
}

// A literal, adjacent literals or an f-string: one String when every part
// is known, else an FString of known parts and interpolated expressions.
Index PythonFileReader::string(TSNode n) {
    Draft e = make(ExprKind::String, n);
    std::vector<TSNode> pieces;
    if (type(n) == T::ConcatString) {
        for (TSNode c : children(n))
            if (type(c) == T::String) pieces.push_back(c);
    } else {
        pieces.push_back(n);
    }
    // Known text runs on across adjacent pieces until an interpolation cuts it: "a" f"b{x}c" gives
    // the parts "ab", x and "c", while 'a' 'b' stays one text "ab".
    std::string known;
    std::vector<Index> parts;
    auto flush = [&](TSNode at) {
        if (known.empty()) return;
        Draft s = make(ExprKind::String, at);
        s.text = std::move(known);
        // A moved-from string has no specified content, and known is filled again after this.
        known.clear();
        parts.push_back(add(std::move(s)));
    };
    for (TSNode piece : pieces) {
        // Each piece has its own prefix: in r"\n" "\n" the first keeps its backslash and the
        // second becomes a newline.
        bool raw = false;
        for (TSNode c : children(piece)) {
            switch (type(c)) {
                case T::StringStart: {
                    const std::string_view start = source(c);
                    raw = start.find_first_of("rR") != std::string_view::npos;
                    break;
                }
                case T::StringContent: {
                    // The content's text with its escapes decoded.
                    std::uint32_t at = ts_node_start_byte(c);
                    const std::uint32_t end = ts_node_end_byte(c);
                    // Plain bytes are copied up to each escape, then at jumps past it. For a\tb at
                    // bytes 10 to 14 the escape covers 11 to 13: one byte is copied from 10, the
                    // tab is added, and one byte is copied from 13.
                    for (TSNode esc : children(c)) {
                        const std::uint32_t b = ts_node_start_byte(esc);
                        known.append(src_, at, b - at);
                        const std::string_view text = source(esc);
                        // A doubled brace stands for one brace in raw f-strings too, so this test
                        // comes before the one for raw.
                        if (type(esc) == T::EscapeInterpolation) known += text.substr(0, 1);
                        else if (raw) known += text;
                        else decodeEscape(text, known);
                        at = ts_node_end_byte(esc);
                    }
                    known.append(src_, at, end - at);
                    break;
                }
                case T::Interpolation: {
                    flush(c);
                    const Index inner = expr(field(c, g_.fExpression));
                    // Each interpolation leaves a part, even one without a readable expression;
                    // otherwise the texts around it would look adjacent, or the whole would pass
                    // for a plain String.
                    parts.push_back(inner == kNone ? add(make(ExprKind::Other, c)) : inner);
                    break;
                }
                default:
                    break;
            }
        }
    }
    // This must be settled before the last flush, which would turn the text of a plain string into
    // a part. An f-string without interpolations ends here as a String, and an empty literal as a
    // String with empty text.
    const bool plain = parts.empty();
    if (plain) {
        e.text = std::move(known);
        return add(std::move(e));
    }
    flush(n);
    e.kind = ExprKind::FString;
    e.list = std::move(parts);
    return add(std::move(e));
}

}  // namespace scanner::python
