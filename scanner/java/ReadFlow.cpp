// The reader's flow of locals' values: which assignments reach each use of a
// local, so that a local reassigned between two calls gives each call its own
// text and one assigned in branches gives the merge of them; string
// builders, whose value is their text so far; and the library's text
// operations (formats, joins, splits, collections) as symbols that link
// lowers into the program's graph of texts. One pass over the statements: a
// path's changes are logged and undone at its end, and joined where the
// paths meet.
#include "scanner/java/FileReader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/java/Strings.h"

namespace scanner::java {
namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool isCollectionType(std::string_view name) {
    return endsWith(name, "List") || endsWith(name, "Set") || endsWith(name, "Collection") || endsWith(name, "Map") ||
           endsWith(name, "Iterable") || endsWith(name, "Queue") || endsWith(name, "Deque");
}

// A split separator that means itself as a regular expression.
bool plainSeparator(std::string_view s) {
    return !s.empty() && s.find_first_of("\\[](){}*+?|^$.") == std::string_view::npos;
}

}  // namespace

void JavaFileReader::setValue(std::int32_t local, std::int32_t value) {
    const auto i = static_cast<std::size_t>(local);
    if (local < 0 || i >= values_.size()) return;
    valueLog_.emplace_back(local, values_[i]);
    values_[i] = value;
}

JavaFileReader::PathMark JavaFileReader::beginPath() {
    PathMark mark{valueLog_.size(), values_.size(), appends_.size(), ended_};
    ended_ = false;
    return mark;
}

JavaFileReader::Path JavaFileReader::endPath(const PathMark& mark) {
    Path path;
    path.ended = ended_;
    ended_ = mark.ended;
    for (std::size_t i = mark.log; i < valueLog_.size(); ++i) {
        const std::int32_t local = valueLog_[i].first;
        if (static_cast<std::size_t>(local) >= mark.locals) continue;  // declared inside: out of scope
        const auto same = [&](const auto& c) { return c.first == local; };
        if (std::find_if(path.changed.begin(), path.changed.end(), same) == path.changed.end())
            path.changed.emplace_back(local, values_[static_cast<std::size_t>(local)]);
    }
    while (valueLog_.size() > mark.log) {
        const auto [local, old] = valueLog_.back();
        valueLog_.pop_back();
        values_[static_cast<std::size_t>(local)] = old;
    }
    return path;
}

void JavaFileReader::join(const std::vector<Path>& paths, bool fallthrough) {
    std::vector<const Path*> live;
    for (const Path& p : paths)
        if (!p.ended) live.push_back(&p);
    if (live.empty() && !fallthrough) {
        ended_ = true;  // every path left: what follows is not reached from here
        return;
    }
    std::vector<std::int32_t> locals;
    for (const Path* p : live)
        for (const auto& c : p->changed)
            if (std::find(locals.begin(), locals.end(), c.first) == locals.end()) locals.push_back(c.first);
    for (const std::int32_t local : locals) {
        const std::int32_t before = values_[static_cast<std::size_t>(local)];
        std::vector<std::int32_t> alternatives;
        auto add = [&](std::int32_t v) {
            if (v == kNoSym) v = useOf(local);
            if (std::find(alternatives.begin(), alternatives.end(), v) == alternatives.end()) alternatives.push_back(v);
        };
        if (fallthrough) add(before);
        for (const Path* p : live) {
            std::int32_t v = before;
            for (const auto& c : p->changed)
                if (c.first == local) v = c.second;
            add(v);
        }
        setValue(local, alternatives.size() == 1 ? alternatives[0] : factored(local, before, alternatives));
    }
}

// The text that `value` appends to the local's value `before`, as parts, when
// it is an append to it (a `+=`, a builder's appends).
bool JavaFileReader::suffixAfter(std::int32_t local, std::int32_t before, std::int32_t value,
                                 std::vector<std::int32_t>& parts, int depth) {
    if (value == kNoSym || depth > kMaxNesting) return false;
    if (value == before) return true;
    const Sym s = unit_.syms[static_cast<std::size_t>(value)];
    if (s.kind == SymKind::kLocal) return s.a == local && s.b == before;
    if (s.kind == SymKind::kCast) return s.b != kNoSym && suffixAfter(local, before, s.b, parts, depth + 1);
    if (s.kind != SymKind::kConcat || s.b < 1) return false;
    if (!suffixAfter(local, before, unit_.parts[static_cast<std::size_t>(s.a)], parts, depth + 1)) return false;
    for (std::int32_t i = 1; i < s.b; ++i) parts.push_back(unit_.parts[static_cast<std::size_t>(s.a + i)]);
    return true;
}

// Alternatives that all append to what was there become that followed by the
// merge of what each appends: the graph then sees what was there once, not
// once per alternative, so that a run of ifs that append stays linear.
std::int32_t JavaFileReader::factored(std::int32_t local, std::int32_t before, const std::vector<std::int32_t>& alternatives) {
    std::vector<std::int32_t> suffixes;
    for (const std::int32_t v : alternatives) {
        std::vector<std::int32_t> parts;
        if (!suffixAfter(local, before, v, parts, 0)) return listSym(SymKind::kMerge, {}, alternatives);
        suffixes.push_back(parts.empty() ? textSym("") : parts.size() == 1 ? parts[0] : listSym(SymKind::kConcat, {}, parts));
    }
    const std::int32_t start = before == kNoSym ? useOf(local) : sym(SymKind::kLocal, local, before);
    return listSym(SymKind::kConcat, {}, {start, listSym(SymKind::kMerge, {}, suffixes)});
}

void JavaFileReader::loopBody(TSNode n) {
    const PathMark mark = beginPath();
    body(n);
    const std::vector<std::int32_t> appended(appends_.begin() + static_cast<std::ptrdiff_t>(mark.appends), appends_.end());
    Path once = endPath(mark);
    appends_.resize(mark.appends);
    once.ended = false;  // a `continue` ends the round, not the loop
    for (auto& [local, value] : once.changed) {
        if (std::find(appended.begin(), appended.end(), local) == appended.end()) continue;
        // Further rounds append more: what one round gives, then perhaps a hole.
        const std::int32_t more = listSym(SymKind::kMerge, {}, {textSym(""), listSym(SymKind::kOp, op::kHole, {})});
        value = listSym(SymKind::kConcat, {}, {value, more});
    }
    join({once}, true);
    // The loop's own appends count for an enclosing loop too.
    appends_.insert(appends_.end(), appended.begin(), appended.end());
}

std::int32_t JavaFileReader::useOf(std::int32_t local) {
    const std::int32_t value = static_cast<std::size_t>(local) < values_.size() ? values_[static_cast<std::size_t>(local)] : kNoSym;
    return sym(SymKind::kLocal, local, value);
}

std::int32_t JavaFileReader::unknownSym() {
    if (unknownSym_ == kNoSym) unknownSym_ = sym(SymKind::kUnknown);
    return unknownSym_;
}

std::int32_t JavaFileReader::textSym(std::string_view text) {
    const std::int32_t s = sym(SymKind::kLiteral, kStringLiteral, kNoSym, text);
    return s;
}

std::int32_t JavaFileReader::listSym(SymKind kind, std::string_view op, const std::vector<std::int32_t>& operands) {
    const auto first = static_cast<std::int32_t>(unit_.parts.size());
    unit_.parts.insert(unit_.parts.end(), operands.begin(), operands.end());
    return sym(kind, first, static_cast<std::int32_t>(operands.size()), op);
}

void JavaFileReader::appendTo(std::int32_t local, std::int32_t value) {
    setValue(local, listSym(SymKind::kConcat, {}, {useOf(local), value == kNoSym ? unknownSym() : value}));
    appends_.push_back(local);
}

void JavaFileReader::assignment(TSNode n) {
    const Fields f = fields(n);
    const TSNode left = f.get(g_.fLeft);
    const TSNode op = f.get(g_.fOperator);
    const std::string_view how = ts_node_is_null(op) ? std::string_view("=") : source(op);
    const bool plain = how == "=";
    const bool append = how == "+=";
    std::int32_t local = kNoSym;
    std::int32_t target = kNoSym;
    if (kind(left) == K::kIdentifier) {
        assigned(left);
        local = findLocal(source(left));
        if (local == kNoSym && (plain || append)) target = sym(SymKind::kName, cls_, kNoSym, source(left));
    } else if (kind(left) == K::kFieldAccess && (plain || append)) {
        target = expr(left, true);
    } else {
        expr(left, false);
    }
    // A local of a primitive type holds no text: its value is not followed.
    if (local != kNoSym) {
        const std::int32_t type = unit_.locals[static_cast<std::size_t>(local)].type;
        if (type != kNoSym && unit_.syms[static_cast<std::size_t>(type)].size == 0) {
            expr(f.get(g_.fRight), false);
            setValue(local, unknownSym());
            return;
        }
    }
    const bool wanted = local != kNoSym || target != kNoSym;
    std::int32_t value = expr(f.get(g_.fRight), wanted && (plain || append));
    if (!wanted) return;
    if (local != kNoSym) {
        if (append) appendTo(local, value);
        else setValue(local, plain && value != kNoSym ? value : unknownSym());
        return;
    }
    if (value == kNoSym) return;
    if (append) value = listSym(SymKind::kConcat, {}, {target, value});
    unit_.fieldWrites.push_back(FieldWrite{target, value, fn_});
}

std::int32_t JavaFileReader::textCall(TSNode object, std::string_view method, std::int32_t self, std::int32_t receiver,
                                      const std::vector<std::int32_t>& args, const std::vector<Node>& argNodes) {
    auto withType = [&](std::int32_t value) { return value == kNoSym ? kNoSym : sym(SymKind::kCast, self, value); };
    auto isText = [&](std::size_t i) {
        return i < args.size() && args[i] != kNoSym && unit_.syms[static_cast<std::size_t>(args[i])].kind == SymKind::kLiteral &&
               unit_.syms[static_cast<std::size_t>(args[i])].a == kStringLiteral;
    };
    const std::string_view on = ts_node_is_null(object) ? std::string_view() : source(object);
    // Static helpers, named by their class as written.
    if (on == "String" || on == "java.lang.String") {
        if ((method == "format") && !args.empty()) {
            // String.format(Locale, format, ...): the format is the first text.
            const std::size_t from = !isText(0) && isText(1) ? 1 : 0;
            return withType(listSym(SymKind::kOp, op::kPrintf, std::vector<std::int32_t>(args.begin() + static_cast<std::ptrdiff_t>(from), args.end())));
        }
        if (method == "join" && args.size() >= 2) return withType(listSym(SymKind::kOp, op::kJoin, args));
        if ((method == "valueOf" || method == "copyValueOf") && args.size() == 1) return withType(args[0]);
        return kNoSym;
    }
    if ((on == "MessageFormat" || endsWith(on, ".MessageFormat")) && method == "format" && !args.empty())
        return withType(listSym(SymKind::kOp, op::kBraces, args));
    if ((on == "List" || on == "Set" || on == "Arrays" || on == "Collections" || on == "Stream") &&
        (method == "of" || method == "asList" || method == "singletonList" || method == "singleton"))
        return withType(listSym(SymKind::kOp, op::kList, args));
    if (receiver == kNoSym) return kNoSym;
    // A copy: the symbols made below may move the table.
    const Sym r = unit_.syms[static_cast<std::size_t>(receiver)];
    // A string builder's text: the receiver is one, or a local that holds one.
    std::int32_t builderLocal = kNoSym;
    bool isBuilder = false;
    if (const auto it = builderSyms_.find(receiver); it != builderSyms_.end()) {
        isBuilder = true;
        builderLocal = it->second;
    } else if (r.kind == SymKind::kLocal && static_cast<std::size_t>(r.a) < builder_.size() && builder_[static_cast<std::size_t>(r.a)]) {
        isBuilder = true;
        builderLocal = r.a;
    }
    if (isBuilder) {
        // An argument gets no symbol for a character literal, but a builder
        // appends one as text: the ',' and '(' of a column list.
        auto appended = [&](std::size_t i) {
            if (args[i] != kNoSym || i >= argNodes.size()) return args[i] != kNoSym ? args[i] : unknownSym();
            const std::string_view written = unit_.text(argNodes[i].text);
            if (argNodes[i].kind == frontend::kLiteralNode && written.size() >= 2 && written.front() == '\'')
                return sym(SymKind::kLiteral, kCharLiteral, kNoSym, decodeCharLiteral(written));
            return unknownSym();
        };
        std::int32_t text = kNoSym;
        if (method == "append" && args.size() == 1) {
            text = listSym(SymKind::kConcat, {}, {receiver, appended(0)});
        } else if (method == "append" || method == "insert") {
            const bool atStart = method == "insert" && argNodes.size() == 2 && unit_.text(argNodes[0].text) == "0";
            text = atStart ? listSym(SymKind::kConcat, {}, {appended(1), receiver})
                           : listSym(SymKind::kConcat, {}, {receiver, listSym(SymKind::kOp, op::kHole, {})});
        } else if (method == "toString" && args.empty()) {
            return withType(receiver);
        } else if (method == "setLength" && argNodes.size() == 1 && unit_.text(argNodes[0].text) == "0") {
            if (builderLocal != kNoSym) setValue(builderLocal, textSym(""));
            return kNoSym;
        } else {
            return kNoSym;
        }
        if (builderLocal != kNoSym) {
            setValue(builderLocal, text);
            appends_.push_back(builderLocal);
        }
        const std::int32_t result = withType(text);
        builderSyms_.emplace(result, builderLocal);
        return result;
    }
    if ((method == "formatted") && r.kind != SymKind::kType) {
        std::vector<std::int32_t> operands{receiver};
        operands.insert(operands.end(), args.begin(), args.end());
        return withType(listSym(SymKind::kOp, op::kPrintf, operands));
    }
    if (method == "concat" && args.size() == 1) return withType(listSym(SymKind::kConcat, {}, {receiver, args[0]}));
    if (method == "split" && !args.empty() && isText(0) &&
        plainSeparator(unit_.text(unit_.syms[static_cast<std::size_t>(args[0])].text())))
        return withType(listSym(SymKind::kOp, op::kSplit, {receiver, args[0]}));
    const bool held = r.kind == SymKind::kLocal || r.kind == SymKind::kName || r.kind == SymKind::kField;
    if (!held) return kNoSym;
    if (method == "get" && args.size() == 1) return withType(listSym(SymKind::kOp, op::kElements, {receiver}));
    // A collection given an element: a local's value grows, a field's slot is assigned it.
    std::int32_t element = kNoSym;
    bool whole = false;
    if (method == "add" && (args.size() == 1 || args.size() == 2)) element = args.back();
    else if (method == "put" && args.size() == 2) element = args[1];
    else if (method == "addAll" && args.size() == 1) element = args[0], whole = true;
    if (element == kNoSym) return kNoSym;
    const std::int32_t added = whole ? element : listSym(SymKind::kOp, op::kList, {element});
    if (r.kind == SymKind::kLocal) {
        const std::int32_t local = r.a;
        const Local& l = unit_.locals[static_cast<std::size_t>(local)];
        const bool collection = l.type == kNoSym ||
                                isCollectionType(unit_.text(unit_.syms[static_cast<std::size_t>(l.type)].text()));
        if (collection) setValue(local, listSym(SymKind::kMerge, {}, {receiver, added}));
    } else {
        unit_.fieldWrites.push_back(FieldWrite{receiver, added, fn_});
    }
    return kNoSym;
}

}  // namespace scanner::java
