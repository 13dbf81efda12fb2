// The reader's expressions: positions, kept source text, and the expression
// graph whose calls become model nodes.
#include "scanner/go/FileReader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/go/Strings.h"

namespace scanner::go {

// Turns syntax nodes of a Go source into Expr records in u_.exprs that refer to one another by
// index. expr picks the record kind from the node's symbol and recurses, handing calls, `+` chains
// and literal bodies to call, sum and literalValue, and what has no kind of its own to other.
// Children gather on scratch_, used as a stack: a caller notes its size, pushes, and takeList
// moves that run into u_.lists. Text goes through keep, which stores equal non-empty strings once
// in the pool. A name takes its local's current value from values_, so it must be read before
// later assignments change that.
Span GoFileReader::keep(std::string_view s) {
    if (s.empty()) return u_.keep(s);
    const Span added = u_.keep(s);
    // The text has to be in the pool before it can be looked up, since the set holds spans and not
    // strings. When an equal text is already there, the copy just appended is cut off again and
    // the earlier span is returned.
    auto [it, fresh] = pooled_.insert(added);
    if (fresh) return added;
    // Correct only while the new text is the last thing in the pool: nothing may be appended
    // between u_.keep and this cut.
    u_.pool.resize(added.offset);
    return *it;
}

// Keeps a node's source, cut to kMaxText bytes plus "..." when it is longer. The cut steps back
// over UTF-8 continuation bytes, so a character that straddles the limit is left out whole.
// Reading s[cut] is in range because s is longer than kMaxText here.
Span GoFileReader::keepText(TSNode n) {
    std::string_view s = source(n);
    if (s.size() <= kMaxText) return keep(s);
    std::size_t cut = kMaxText;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return keep(std::string(s.substr(0, cut)) + "...");
}

// Gives a one-based line and column. The parser's column counts bytes, which is right as it stands
// for ASCII sources; otherwise characters are counted. In `é := f` the name f starts at byte
// column 6, but five characters precede it, so its column is 6 and not 7.
Position GoFileReader::pos(TSNode n) {
    TSPoint p = ts_node_start_point(n);
    std::uint32_t byte = ts_node_start_byte(n);
    Position out{static_cast<std::int32_t>(p.row) + 1, static_cast<std::int32_t>(p.column) + 1};
    // The last two tests keep the count below inside src_ and the subtraction for lineStart from
    // wrapping below zero.
    if (ascii_ || byte > src_.size() || p.column > byte) return out;
    // Columns count characters: count the lead bytes since the line's start,
    // going on from the last position asked when it is on the same line.
    std::uint32_t lineStart = byte - p.column;
    std::uint32_t from = lineStart;
    std::int32_t chars = 0;
    // The cached count helps only when moving forward on the same line; a position before the
    // cached byte is counted again from the line's start.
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

// Appends a record and returns its index. The push may move the whole vector, so callers hold on
// to the Id and go through at(id) again after anything that can add expressions, rather than
// keeping a reference.
Id GoFileReader::add(ExprKind kind, TSNode n) {
    Expr e;
    e.kind = kind;
    e.pos = pos(n);
    u_.exprs.push_back(e);
    return static_cast<Id>(u_.exprs.size() - 1);
}

// Moves scratch_[base...] into the unit's lists; returns the run's start.
Id GoFileReader::takeList(std::size_t base, std::uint32_t& count) {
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
Id GoFileReader::other(TSNode n, bool keepSource, bool droppable) {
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
    // Popping is right only if this record is still the last one; once a child has been added
    // after it, removing the last would drop the child. With keepSource the record stays, so such
    // a caller gets a valid Id.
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
bool GoFileReader::callFree(TSNode n) const {
    // Strings are named outright because their nodes can have named children, such as escape
    // sequences, and would fail the default test. Elements with another number of children, say
    // because of a comment between key and value, count as not call free and are simply walked.
    switch (g_.sym(n)) {
        case Sym::Comment:
        case Sym::InterpretedString:
        case Sym::RawString: return true;
        case Sym::LiteralElement: return ts_node_named_child_count(n) == 1 && callFree(ts_node_named_child(n, 0));
        case Sym::KeyedElement:
            return ts_node_named_child_count(n) == 2 && callFree(ts_node_named_child(n, 0)) &&
                   callFree(ts_node_named_child(n, 1));
        default: return ts_node_named_child_count(n) == 0;
    }
}

// With keepSource the node's text is stored too, as call arguments need. Without it the result may
// be kNone, when other drops an expression that holds nothing, so callers that build lists test
// for that.
Id GoFileReader::expr(TSNode n, bool keepSource) {
    Depth d(*this, n);
    // Past the depth limit the node still gets a record, with its text if wanted, but its children
    // are not walked. This bounds the recursion on deeply nested source.
    if (!d.ok) {
        Id id = add(ExprKind::Other, n);
        if (keepSource) at(id).text = keepText(n);
        return id;
    }
    switch (g_.sym(n)) {
        case Sym::ParenthesizedExpression: {
            TSNode inner = ts_node_named_child(n, 0);
            if (isNull(inner)) return other(n, keepSource);
            Id id = expr(inner, keepSource);
            // The parentheses make no record of their own: the inner one is returned, with its
            // text replaced by the one that includes them. Its position remains that of the inner
            // expression.
            if (keepSource) at(id).text = keepText(n);
            return id;
        }
        case Sym::Identifier: {
            Id id = add(ExprKind::Name, n);
            std::string_view name = source(n);
            at(id).name = keep(name);
            at(id).text = at(id).name;
            at(id).setLocal(lookup(name));
            // Links this use to the value that reaches it now. Later assignments change values_
            // but not this record, so two uses of one local around an assignment keep different
            // values. A negative local means the name is no local, and right is left alone.
            if (at(id).local() >= 0) at(id).right = values_[static_cast<std::size_t>(at(id).local())];
            return id;
        }
        case Sym::SelectorExpression: {
            Id id = add(ExprKind::Selector, n);
            if (keepSource) at(id).text = keepText(n);
            TSNode operand = ts_node_child_by_field_id(n, g_.fOperand);
            TSNode field = ts_node_child_by_field_id(n, g_.fField);
            // The operand is read with its text whatever keepSource says, so a selector's receiver
            // always has a source text. The Id is taken first and stored afterwards, since reading
            // the operand can move the records.
            Id op = isNull(operand) ? kNone : expr(operand, true);
            at(id).operand = op;
            if (!isNull(field)) {
                at(id).name = keep(field);
                u_.keepNamePos(at(id), pos(field));
            }
            return id;
        }
        case Sym::CallExpression: return call(n, keepSource);
        case Sym::InterpretedString: {
            Id id = add(ExprKind::String, n);
            // For strings, name holds the decoded value rather than the source with its quotes.
            at(id).name = keep(decodeInterpreted(source(n)));
            return id;
        }
        case Sym::RawString: {
            Id id = add(ExprKind::String, n);
            at(id).name = keep(decodeRaw(source(n)));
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
            if (isNull(op) || source(op) != "+") return other(n, keepSource);
            // A chain made of string literals alone becomes one flat Sum; kNone means that some
            // part is something else, and the chain is then built as nested Concat records, one
            // for each `+`.
            if (Id s = sum(n, keepSource); s != kNone) return s;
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
            // Only `&x` and `*x` keep their operand as a link, which lets builderCall look through
            // `&b` to the local b. Other operators go to other, which walks them for calls.
            if ((o != "&" && o != "*") || isNull(operand)) return other(n, keepSource);
            Id id = add(ExprKind::Indirect, n);
            if (keepSource) at(id).text = keepText(n);
            Id inner = expr(operand, false);
            at(id).operand = inner;
            return id;
        }
        case Sym::CompositeLiteral: {
            Id id = add(ExprKind::Composite, n);
            if (keepSource) at(id).text = keepText(n);
            TypeRef type = typeRef(ts_node_child_by_field_id(n, g_.fType));
            u_.keepType(at(id), type);
            literalValue(id, ts_node_child_by_field_id(n, g_.fBody));
            return id;
        }
        case Sym::IndexExpression: {
            // operand[index]: an element's type; the index may hold calls.
            TSNode operand = ts_node_child_by_field_id(n, g_.fOperand);
            TSNode index = ts_node_child_by_field_id(n, g_.fIndex);
            if (isNull(operand)) return other(n, keepSource);
            Id id = add(ExprKind::Index, n);
            if (keepSource) at(id).text = keepText(n);
            Id op = expr(operand, false);
            at(id).operand = op;
            std::size_t base = scratch_.size();
            // An index that cannot hold a call is left out: `xs[i]` gets count 0, while `xs[f(i)]`
            // gets count 1 with the call in its list.
            if (!isNull(index) && !callFree(index)) {
                Id i = expr(index, false);
                if (i != kNone) scratch_.push_back(i);
            }
            std::uint32_t count = 0;
            Id first = takeList(base, count);
            at(id).first = first;
            at(id).count = count;
            return id;
        }
        case Sym::TypeConversion: {
            TSNode operand = ts_node_child_by_field_id(n, g_.fOperand);
            if (isNull(operand)) return other(n, keepSource);
            Id id = add(ExprKind::Convert, n);
            if (keepSource) at(id).text = keepText(n);
            Id inner = expr(operand, false);
            at(id).operand = inner;
            return id;
        }
        case Sym::TypeAssertion: {
            Id id = add(ExprKind::Assert, n);
            if (keepSource) at(id).text = keepText(n);
            TSNode operand = ts_node_child_by_field_id(n, g_.fOperand);
            Id inner = isNull(operand) ? kNone : expr(operand, false);
            at(id).operand = inner;
            u_.keepType(at(id), typeRef(ts_node_child_by_field_id(n, g_.fType)));
            return id;
        }
        case Sym::FuncLiteral: {
            Id id = add(ExprKind::FuncLit, n);
            // The signature stands for the literal; its statements follow the
            // enclosing statement as statements of their own.
            TSNode body = ts_node_child_by_field_id(n, g_.fBody);
            std::string_view all = source(n);
            // The header runs up to the body's first byte. For `func(x int) { g(x) }` head is 12,
            // the trailing space is trimmed, and the text becomes `func(x int) {...}`. Without a
            // body the whole node is the header.
            std::size_t head = isNull(body) ? all.size() : ts_node_start_byte(body) - ts_node_start_byte(n);
            std::string text(all.substr(0, std::min(head, kMaxText)));
            while (!text.empty() && text.back() == ' ') text.pop_back();
            text += " {...}";
            at(id).text = keep(text);
            // The literal's node is only queued here, so calls in its body do not show up as parts
            // of this expression.
            funcLits_.push_back(n);
            return id;
        }
        case Sym::Comment: return add(ExprKind::Other, n);
        default: return other(n, keepSource);
    }
}

// A composite literal's elements: those that may hold a call or a text, in
// order. A keyed one is an Other whose name is its key and operand its value.
void GoFileReader::literalValue(Id id, TSNode body) {
    if (isNull(body)) return;
    Depth d(*this, body);
    if (!d.ok) return;
    std::size_t base = scratch_.size();
    std::size_t texts = 0;
    auto element = [&](TSNode e) -> Id {
        if (isNull(e)) return kNone;
        if (g_.sym(e) == Sym::LiteralElement) e = ts_node_named_child(e, 0);
        if (isNull(e)) return kNone;
        Sym s = g_.sym(e);
        if (s == Sym::LiteralValue) {
            Id nested = add(ExprKind::Composite, e);
            literalValue(nested, e);
            // A nested `{...}` without anything worth keeping is taken back, again only while it
            // is the last record, so that large tables of plain rows leave nothing behind.
            if (at(nested).count == 0 && nested + 1 == u_.exprs.size()) {
                u_.exprs.pop_back();
                return kNone;
            }
            return nested;
        }
        bool text = s == Sym::InterpretedString || s == Sym::RawString;
        // Call-free elements are dropped except for strings, of which the first kMaxLiteralTexts
        // are kept. The counter belongs to one body: a nested literal starts its own.
        if (callFree(e) && !(text && texts++ < kMaxLiteralTexts)) return kNone;
        return expr(e, false);
    };
    {
        Kids kids(*this, body);
        for (const Child& c : kids) {
            Sym s = g_.sym(c.node);
            if (s == Sym::LiteralElement) {
                Id e = element(c.node);
                if (e != kNone) scratch_.push_back(e);
            } else if (s == Sym::KeyedElement) {
                TSNode key = ts_node_child_by_field_id(c.node, g_.fKey);
                TSNode value = ts_node_child_by_field_id(c.node, g_.fValue);
                std::size_t inner = scratch_.size();
                Id k = kNone;
                TSNode keyNode = isNull(key) ? key : ts_node_named_child(key, 0);
                // A key that may hold a call is read as an expression and goes into the element's
                // list; any other key survives only as a name. `"a": f()` becomes an Other named a
                // whose operand and single list entry are the call, while `"a": 1` yields nothing.
                if (!isNull(keyNode) && !callFree(keyNode)) k = expr(keyNode, false);
                Id v = element(value);
                if (k == kNone && v == kNone) continue;
                Id keyed = add(ExprKind::Other, c.node);
                if (!isNull(keyNode)) {
                    Sym ks = g_.sym(keyNode);
                    at(keyed).name = ks == Sym::InterpretedString ? keep(decodeInterpreted(source(keyNode)))
                                     : ks == Sym::RawString       ? keep(decodeRaw(source(keyNode)))
                                                                  : keep(keyNode);
                }
                at(keyed).operand = v;
                if (k != kNone) scratch_.push_back(k);
                if (v != kNone) scratch_.push_back(v);
                std::uint32_t count = 0;
                // The element's own run has to leave scratch_ before keyed is pushed; otherwise
                // its key and value would end up in the list of the enclosing literal as well.
                Id first = takeList(inner, count);
                at(keyed).first = first;
                at(keyed).count = count;
                scratch_.push_back(keyed);
            }
        }
    }
    std::uint32_t count = 0;
    Id first = takeList(base, count);
    at(id).first = first;
    at(id).count = count;
}

// Collects a left-leaning chain of string literals into one Sum, or returns kNone if a part is not
// a string, an operator is not `+`, or the depth limit would be passed.
Id GoFileReader::sum(TSNode n, bool keepSource) {
    if (refusedNext_ < refusedSpine_.size() && ts_node_eq(refusedSpine_[refusedNext_], n)) {
        ++refusedNext_;
        return kNone;
    }
    auto isString = [&](TSNode x) {
        return !isNull(x) && (g_.sym(x) == Sym::InterpretedString || g_.sym(x) == Sym::RawString);
    };
    // Each `+` below a refused one on its left walks to the same place and
    // is refused alike: remembered, as the walk goes down that spine next,
    // a long chain on a name costs its length, not its square.
    std::vector<TSNode>& spine = sumSpine_;
    auto refuse = [&] {
        std::swap(refusedSpine_, spine);
        // Entry 0 is the node being refused now, so the next one expected is its left child. For
        // `x + "a" + "b"` the walk records both `+` nodes; when expr then descends to `x + "a"`,
        // the test at the top matches and returns at once.
        refusedNext_ = 1;
        return kNone;
    };
    // The right sides from the last, down the left to the first literal.
    spine.clear();
    std::vector<TSNode>& parts = sumParts_;
    parts.clear();
    TSNode left = n;
    while (!isNull(left) && g_.sym(left) == Sym::BinaryExpression) {
        spine.push_back(left);
        TSNode op = ts_node_child_by_field_id(left, g_.fOperator);
        TSNode right = ts_node_child_by_field_id(left, g_.fRight);
        if (isNull(op) || source(op) != "+" || !isString(right)) return refuse();
        parts.push_back(right);
        left = ts_node_child_by_field_id(left, g_.fLeft);
    }
    if (!isString(left)) return refuse();
    parts.push_back(left);
    // The first two parts would stand one deeper than the last `+`, which
    // stands here as deep as this one's count of them.
    if (depth_ + static_cast<int>(parts.size()) - 1 > kMaxDepth) return refuse();
    Id id = add(ExprKind::Sum, n);
    if (keepSource) at(id).text = keepText(n);
    // In a Sum, first indexes u_.sumParts and not u_.lists, and operand holds the number of parts,
    // not an Id, so it must not be followed as an expression.
    at(id).first = static_cast<Id>(u_.sumParts.size());
    at(id).count = static_cast<std::uint32_t>(parts.size());
    at(id).operand = at(id).count;
    // Parts were collected from the right, so they are stored in reverse: `"a" + "b" + "c"` is
    // gathered as c, b, a and kept as a, b, c.
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
        std::string_view written = source(*p);
        u_.sumParts.push_back(keep(g_.sym(*p) == Sym::InterpretedString ? decodeInterpreted(written) : decodeRaw(written)));
    }
    return id;
}

Id GoFileReader::call(TSNode n, bool keepSource) {
    TSNode callee = ts_node_child_by_field_id(n, g_.fFunction);
    TSNode args = ts_node_child_by_field_id(n, g_.fArguments);
    // new(T) creates a T: no call the model needs, a type the resolver does.
    if (!isNull(callee) && g_.sym(callee) == Sym::Identifier && source(callee) == "new" &&
        lookup("new") < 0 && !isNull(args) && ts_node_named_child_count(args) == 1) {
        Id id = add(ExprKind::Composite, n);
        if (keepSource) at(id).text = keepText(n);
        u_.keepType(at(id), typeRef(ts_node_named_child(args, 0)));
        return id;
    }
    Id id = add(ExprKind::Call, n);
    if (keepSource) at(id).text = keepText(n);
    Id c = isNull(callee) ? kNone : expr(callee, false);
    at(id).operand = c;
    std::size_t base = scratch_.size();
    if (!isNull(args)) {
        Kids kids(*this, args);
        for (const Child& a : kids) {
            Sym s = g_.sym(a.node);
            // Skipping comments keeps the list aligned with the arguments, so count is the real
            // number of arguments that builderCall tests.
            if (s == Sym::Comment) continue;
            if (s == Sym::VariadicArgument) {
                TSNode inner = ts_node_named_child(a.node, 0);
                Id v = isNull(inner) ? other(a.node, true) : expr(inner, true);
                at(v).variadic = true;
                // For `xs...` the record is that of xs, and its text is replaced by the one with
                // the dots. Reading with keepSource means v is a real record here, not kNone.
                at(v).text = keepText(a.node);
                scratch_.push_back(v);
            } else {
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

}  // namespace scanner::go
