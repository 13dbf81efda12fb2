// The reader's flow of locals' values: which assignments reach each use of a
// local, so that a local reassigned between two calls gives each call its own
// text and one assigned in branches gives the merge of them. Computed while
// the statements are walked, in one pass: a branch's changes are logged and
// undone at its end, and joined where the paths meet.
#include "scanner/go/FileReader.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace scanner::go {

// Tracks which expression each local holds while statements are walked in order. assignLocals and
// builderCall change values through setValue, which logs the old value first. A branch runs
// between beginPath and endPath: endPath takes down the final values of the locals it changed,
// then rolls the log back. join or joinLoop must therefore run after endPath, when values_ again
// holds what was there before the branch; they store the merged values through setValue, so an
// enclosing path sees and undoes them too.
void GoFileReader::setValue(std::int32_t local, Id value) {
    auto i = static_cast<std::size_t>(local);
    if (i >= values_.size()) return;
    valueLog_.emplace_back(local, values_[i]);
    values_[i] = value;
}

// Notes the log length, the number of locals and the ended flag, then starts the new path as live.
// Marks must be closed innermost first, since endPath cuts the log back to its mark.
GoFileReader::PathMark GoFileReader::beginPath() {
    PathMark mark{valueLog_.size(), u_.locals.size(), ended_};
    ended_ = false;
    return mark;
}

GoFileReader::Path GoFileReader::endPath(const PathMark& mark) {
    Path path;
    path.ended = ended_;
    ended_ = mark.ended;
    for (std::size_t i = mark.log; i < valueLog_.size(); ++i) {
        std::int32_t local = valueLog_[i].first;
        // Locals declared inside the path have indexes from mark.locals upwards and mean nothing
        // to the code that follows it.
        if (static_cast<std::size_t>(local) >= mark.locals) continue;  // out of scope after the path
        auto same = [&](const auto& c) { return c.first == local; };
        if (std::find_if(path.changed.begin(), path.changed.end(), same) == path.changed.end())
            path.changed.emplace_back(local, values_[static_cast<std::size_t>(local)]);
    }
    // Undone from the newest entry back, so a local set twice gets its first old value. If x holds
    // 1 and the path sets 5 and then 7, the log is 1, 5; changed reports 7, and the rollback ends
    // at 1.
    while (valueLog_.size() > mark.log) {
        auto [local, old] = valueLog_.back();
        valueLog_.pop_back();
        values_[static_cast<std::size_t>(local)] = old;
    }
    return path;
}

// Makes a record with no source node, and so without a position. Like add, it can move u_.exprs.
Id GoFileReader::synthetic(ExprKind kind) {
    Expr e;
    e.kind = kind;
    u_.exprs.push_back(e);
    return static_cast<Id>(u_.exprs.size() - 1);
}

Id GoFileReader::emptyText() { return synthetic(ExprKind::String); }

Id GoFileReader::valueOf(std::int32_t local) {
    Id v = values_[static_cast<std::size_t>(local)];
    if (v != kNone) return v;
    // The declaration's value, as a use of the local that no assignment reaches.
    Id id = synthetic(ExprKind::Name);
    at(id).name = u_.locals[static_cast<std::size_t>(local)].name;
    at(id).setLocal(local);
    return id;
}

Id GoFileReader::mergeOf(const std::vector<Id>& values) {
    Id id = synthetic(ExprKind::Merge);
    std::size_t base = scratch_.size();
    scratch_.insert(scratch_.end(), values.begin(), values.end());
    std::uint32_t count = 0;
    Id first = takeList(base, count);
    at(id).first = first;
    at(id).count = count;
    return id;
}

// Merges branches that meet again; fallthrough says that control can also pass by all of them.
// With x set to "a" in one branch and "b" in the other, x becomes a Merge of both. Without an
// else, the old value is an alternative as well.
void GoFileReader::join(const std::vector<Path>& paths, bool fallthrough) {
    std::vector<std::int32_t> locals;
    for (const Path& p : paths)
        for (const auto& [local, value] : p.changed)
            if (std::find(locals.begin(), locals.end(), local) == locals.end()) locals.push_back(local);
    bool live = fallthrough;
    for (const Path& p : paths) live = live || !p.ended;
    // No way leads past the statement, so the code after it is marked ended and the values stay as
    // they were.
    if (!live) {
        ended_ = true;
        return;
    }
    for (std::int32_t local : locals) {
        Id old = values_[static_cast<std::size_t>(local)];
        std::vector<Id> alternatives;
        auto add = [&](Id v) {
            if (std::find(alternatives.begin(), alternatives.end(), v) == alternatives.end()) alternatives.push_back(v);
        };
        for (const Path& p : paths) {
            // A path that ended does not reach this point, so its changes do not count: after `if
            // bad { x = ""; return }` x keeps its old value, without a merge.
            if (p.ended) continue;
            Id v = old;
            for (const auto& [l, value] : p.changed)
                if (l == local) v = value;
            add(v);
        }
        if (fallthrough) add(old);
        if (alternatives.size() == 1) {
            if (alternatives[0] != old) setValue(local, alternatives[0]);
            continue;
        }
        // In a merge kNone would name no expression, so it is replaced by a use of the local.
        for (Id& v : alternatives)
            if (v == kNone) v = valueOf(local);
        setValue(local, mergeOf(alternatives));
    }
}

void GoFileReader::joinLoop(const Path& body) {
    for (const auto& [local, value] : body.changed) {
        Id old = values_[static_cast<std::size_t>(local)];
        // A body that appends to the value before it runs any number of
        // times: once as walked, with a hole for the further rounds.
        Id spine = value;
        while (spine < u_.exprs.size() && u_.exprs[spine].kind == ExprKind::Concat) spine = u_.exprs[spine].operand;
        // Comparing right with old checks that the appended-to use saw the value from before the
        // loop. For `s += "x"` the value is Concat(s, "x"), the left walk ends at that use of s,
        // and the result merges s with Concat(Concat(s, "x"), Hole). A plain `s = "y"` gets no
        // hole.
        bool appends = spine < u_.exprs.size() && u_.exprs[spine].kind == ExprKind::Name &&
                       u_.exprs[spine].local() == local && u_.exprs[spine].right == old;
        Id after = value;
        if (appends) {
            after = synthetic(ExprKind::Concat);
            Id hole = synthetic(ExprKind::Hole);
            at(after).operand = value;
            at(after).right = hole;
        }
        setValue(local, mergeOf({valueOf(local), after}));
    }
}

// Expects the targets in scratch_ from leftBase and the values from rightBase to the end. The
// operator is read from the source between the two sides.
void GoFileReader::assignLocals(TSNode n, std::size_t leftBase, std::size_t rightBase) {
    TSNode left = ts_node_child_by_field_id(n, g_.fLeft);
    TSNode right = ts_node_child_by_field_id(n, g_.fRight);
    if (isNull(left) || isNull(right)) return;
    std::uint32_t b = ts_node_end_byte(left), e = ts_node_start_byte(right);
    if (b > e || e > src_.size()) return;
    std::string_view op = src_.substr(b, e - b);
    while (!op.empty() && (op.front() == ' ' || op.front() == '\t')) op.remove_prefix(1);
    while (!op.empty() && (op.back() == ' ' || op.back() == '\t')) op.remove_suffix(1);
    bool plain = op == "=", append = op == "+=";
    std::size_t lefts = rightBase - leftBase, rights = scratch_.size() - rightBase;
    for (std::size_t i = 0; i < lefts; ++i) {
        Id target = scratch_[leftBase + i];
        if (target == kNone) continue;
        const Expr t = u_.exprs[target];  // a copy: synthetic() may move the expressions
        // Values pair up only when both sides have the same length. `a, b = f()` has two targets
        // and one value, and an operator such as `-=` is neither form, so the targets become
        // unknown instead of keeping an outdated value.
        Id value = (plain || append) && lefts == rights ? scratch_[rightBase + i] : kUnknownValue;
        if (t.kind == ExprKind::Name && t.local() >= 0) {
            if (append && value != kUnknownValue) {
                // The new value is the target's own use plus the right side. That use still
                // carries the value from before, which is the link joinLoop follows.
                Id sum = synthetic(ExprKind::Concat);
                at(sum).operand = target;
                at(sum).right = value;
                value = sum;
            }
            setValue(t.local(), value);
        } else if (value != kUnknownValue && (t.kind == ExprKind::Selector || t.kind == ExprKind::Name) &&
                   u_.text(t.name) != "_") {
            // Targets that are not locals have no entry in values_; the assignment is recorded
            // with its function instead.
            Assignment a;
            a.target = target;
            a.value = value;
            a.function = function_;
            a.append = append;
            u_.assignments.push_back(a);
        }
    }
}

// Treats writes to a local builder or buffer as appends to its text, recognised by method name.
// The references c, callee and owner point into u_.exprs, so they must not be read after synthetic
// or appendTo, which can move it.
void GoFileReader::builderCall(Id call) {
    const Expr& c = u_.exprs[call];
    if (c.operand == kNone) return;
    const Expr& callee = u_.exprs[c.operand];
    if (callee.kind != ExprKind::Selector || callee.operand == kNone) return;
    std::string_view method = u_.text(callee.name);
    auto localName = [&](Id e) -> Id {
        if (e == kNone) return kNone;
        if (u_.exprs[e].kind == ExprKind::Indirect) e = u_.exprs[e].operand;
        return e != kNone && u_.exprs[e].kind == ExprKind::Name && u_.exprs[e].local() >= 0 ? e : kNone;
    };
    auto appendTo = [&](Id use, Id part) {
        Id sum = synthetic(ExprKind::Concat);
        at(sum).operand = use;
        at(sum).right = part;
        setValue(u_.exprs[use].local(), sum);
    };
    const Expr& owner = u_.exprs[callee.operand];
    if ((method == "Fprintf" || method == "Fprint") && owner.kind == ExprKind::Name && owner.local() < 0 &&
        u_.text(owner.name) == "fmt" && c.count >= 2) {
        // The writer is the first argument, as `&b` or `b`. The whole call is appended as the
        // part, so its format and arguments stay reachable.
        if (Id use = localName(u_.lists[c.first]); use != kNone) appendTo(use, call);
        return;
    }
    Id use = localName(callee.operand);
    if (use == kNone) return;
    if ((method == "WriteString" || method == "Write") && c.count == 1) {
        appendTo(use, u_.lists[c.first]);
    } else if ((method == "WriteByte" || method == "WriteRune") && c.count == 1) {
        const Id written = u_.lists[c.first];
        // A rune literal such as '/' is known text and is appended itself; a variable's byte or
        // rune leaves a Hole.
        const bool rune = u_.exprs[written].kind == ExprKind::Literal && u_.text(u_.exprs[written].text).substr(0, 1) == "'";
        appendTo(use, rune ? written : synthetic(ExprKind::Hole));
    } else if (method == "Reset" && c.count == 0) {
        setValue(u_.exprs[use].local(), emptyText());
    }
}

}  // namespace scanner::go
