// The reader's view of control flow, as far as it decides which assignments
// reach a use: branches of if, match and try, loops taken once, and branches
// that return or raise. The result is ordinary bindings (Merge), so that the
// resolver's rule "the last binding before the use" gives the reaching ones.
#include "scanner/python/FileReader.h"

#include <algorithm>

namespace scanner::python {

namespace {

bool appends(BindingKind k) { return k == BindingKind::AugAdd || k == BindingKind::Append || k == BindingKind::Extend; }

}  // namespace

void PythonFileReader::track(Index binding) {
    const std::string name(unit_.str(draft().bindings[binding].name));
    auto it = flow_.current.find(name);
    flow_.log.push_back(Change{name, it == flow_.current.end() ? kNone : it->second});
    flow_.current[name] = binding;
}

void PythonFileReader::nextBranch(Join& j) {
    // A later branch starts from before the earlier ones: a binding that
    // restores that for every name they changed.
    for (const std::string& name : j.names) {
        Binding b;
        b.name = keep(name);
        b.kind = BindingKind::Merge;
        const Index before = j.before[name];
        b.members = before != kNone ? keepMembers({before}) : Run{0, 0};
        bind(b);
    }
}

void PythonFileReader::endBranch(Join& j) {
    std::vector<Ended> ended;
    for (std::size_t i = j.mark; i < flow_.log.size(); ++i) {
        const Change& c = flow_.log[i];
        const Index now = flow_.current[c.name];
        const bool appended = appends(draft().bindings[now].kind);
        auto seen = std::find_if(ended.begin(), ended.end(), [&](const Ended& e) { return e.name == c.name; });
        if (seen != ended.end()) {
            seen->appended = seen->appended || appended;
            continue;
        }
        if (j.before.emplace(c.name, c.before).second) j.names.push_back(c.name);
        ended.push_back(Ended{c.name, now, appended});
    }
    for (std::size_t i = flow_.log.size(); i-- > j.mark;) {
        const Change& c = flow_.log[i];
        if (c.before == kNone) flow_.current.erase(c.name);
        else flow_.current[c.name] = c.before;
    }
    flow_.log.resize(j.mark);
    if (!flow_.stopped) j.ends.push_back(std::move(ended));
    flow_.stopped = false;
}

void PythonFileReader::finishJoin(Join& j, bool fallsThrough, bool loop) {
    if (j.ends.empty() && !fallsThrough) {
        flow_.stopped = true;
        return;
    }
    for (const std::string& name : j.names) {
        const Index before = j.before[name];
        Binding b;
        b.name = keep(name);
        b.kind = BindingKind::Merge;
        std::vector<Index> members;
        auto add = [&](Index i) {
            if (i != kNone && std::find(members.begin(), members.end(), i) == members.end()) members.push_back(i);
        };
        if (loop) add(before);
        for (const auto& ended : j.ends) {
            auto it = std::find_if(ended.begin(), ended.end(), [&](const Ended& e) { return e.name == name; });
            if (it == ended.end()) {
                add(before);
            } else {
                add(it->binding);
                // A loop that appends may go round again: its last member takes a hole.
                if (loop && it->appended) b.loopHole = true;
            }
        }
        if (fallsThrough && !loop) add(before);
        b.members = keepMembers(members);
        bind(b);
    }
}

// parts.append(x), parts.extend(xs): the list that `parts` holds grows.
void PythonFileReader::bindAppend(Index call) {
    const Expr& c = unit_.exprs[call];
    if (c.kind != ExprKind::Call || c.a == kNone || unit_.args(c).size() != 1) return;
    const Argument& arg = unit_.args(c)[0];
    if (arg.unpacked || arg.keyword.size != 0) return;
    const Expr& fn = unit_.exprs[c.a];
    if (fn.kind != ExprKind::Attribute || fn.a == kNone || (unit_.str(fn.text) != "append" && unit_.str(fn.text) != "extend")) return;
    const Expr& object = unit_.exprs[fn.a];
    if (object.kind != ExprKind::Name) return;
    Binding b;
    b.name = object.text;
    b.kind = unit_.str(fn.text) == "append" ? BindingKind::Append : BindingKind::Extend;
    b.expr = arg.value;
    bind(b);
}

}  // namespace scanner::python
