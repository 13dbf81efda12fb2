#include "scanner/java/Translate.h"

#include <algorithm>

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/frontend/Unresolved.h"
#include "scanner/java/FrontEnd.h"

namespace scanner::java {
namespace {

// Read recorded one fixup per call, then one per argument, in the order in
// which it finished the nodes: a container's contents before the container,
// an argument's calls before the call. Building each node list in order, a
// container's children where the container stands, meets them in that order.
class Completer {
public:
    Completer(const Program& program, const values::Flow* flow, JavaUnit& unit, frontend::FileModel& model)
        : program_(program), flow_(flow), unit_(unit), model_(model), resolver_(program, unit) {}

    // The statement's nodes; a call of a wrapper adds the SQL statement that
    // its argument gives, to `wrapped`.
    void statement(const PendingStatement& p, std::vector<frontend::Node>& into, std::vector<frontend::Statement>& wrapped) {
        wrapped_ = &wrapped;
        list(p.first, p.count, into);
    }

private:
    const Program& program_;
    const values::Flow* flow_;
    JavaUnit& unit_;
    frontend::FileModel& model_;
    Resolver resolver_;
    std::size_t next_ = 0;
    std::size_t nextFlow_ = 0;
    std::vector<frontend::Statement>* wrapped_ = nullptr;

    // The graph's expression of the fixup just taken, if it has one.
    values::ExprId flowId() {
        const auto at = static_cast<std::uint32_t>(next_ - 1);
        while (nextFlow_ < unit_.flowIds.size() && unit_.flowIds[nextFlow_].first < at) ++nextFlow_;
        if (!flow_ || nextFlow_ >= unit_.flowIds.size() || unit_.flowIds[nextFlow_].first != at) return values::kNoExpr;
        return unit_.flowIds[nextFlow_].second;
    }
    values::Value flowValue(values::ExprId id, std::int32_t line) {
        values::Value v = flow_->value(id);
        if (v.cut()) {
            model_.warnings.push_back(frontend::Warning{
                line, "a text has more alternatives than the scan follows (32, or 64 KiB); the first that fit are kept"});
            ++model_.cutValues;
        }
        return v;
    }

    void list(std::uint32_t first, std::uint32_t count, std::vector<frontend::Node>& into) {
        into.reserve(count);
        for (std::uint32_t i = first; i < first + count; ++i) into.push_back(node(unit_.nodes[i]));
    }
    frontend::Node plain(const PendingNode& p) const {
        frontend::Node n;
        n.kind = p.kind;
        n.subkind = p.subkind;
        n.text = std::string(unit_.text(p.text));
        n.line = p.line;
        n.column = p.column;
        return n;
    }
    frontend::Node node(const PendingNode& p) {
        frontend::Node n = plain(p);
        if (p.kind == frontend::kContainerNode) {
            list(p.first, p.count, n.children);
        } else if (p.kind == frontend::kCallNode) {
            if (p.target >= 0) {
                n.target = std::make_unique<frontend::Node>(plain(unit_.nodes[static_cast<std::size_t>(p.target)]));
            } else if (p.target == kThisTarget) {
                n.target = std::make_unique<frontend::Node>();
                n.target->kind = frontend::kNameNode;
                n.target->text = "this";
                n.target->line = p.line;
                n.target->column = p.column;
            }
            call(n);
            frontend::markUnresolved(n, kLanguage);
            const values::ExprId callId = flowId();
            n.arguments.reserve(p.count);
            for (std::uint32_t i = p.first; i < p.first + p.count; ++i) {
                n.arguments.push_back(plain(unit_.nodes[i]));
                argument(n.arguments.back());
            }
            wrapperCall(n, callId);
        }
        return n;
    }

    const Fixup* take() { return next_ < unit_.fixups.size() ? &unit_.fixups[next_++] : nullptr; }

    void call(frontend::Node& n) {
        const Fixup* f = take();
        if (!f) return;
        TypeRef owner;
        switch (f->kind) {
            case Fixup::kMethod: owner = resolver_.get(f->ref).owner; break;
            case Fixup::kConstructor: owner = resolver_.get(f->ref).type; break;
            case Fixup::kSuperConstructor: owner = program_.superOf(program_.globalClass(unit_, f->ref)); break;
            case Fixup::kThisConstructor: owner = program_.classRef(program_.globalClass(unit_, f->ref)); break;
            case Fixup::kArgument: break;
        }
        // A constructor is called by its class's simple name, so that a rule
        // names the class it creates and no other constructor meets a Key.
        const bool constructor = f->kind == Fixup::kConstructor || f->kind == Fixup::kSuperConstructor ||
                                 f->kind == Fixup::kThisConstructor;
        if (constructor && owner.known()) n.text = owner.className.substr(owner.className.rfind('.') + 1);
        n.package = std::move(owner.package);
        n.className = std::move(owner.className);
    }
    void argument(frontend::Node& a) {
        const Fixup* f = take();
        if (!f || f->ref == kNoSym) return;
        const values::ExprId id = flowId();
        const Value& v = resolver_.get(f->ref).value;
        const bool folded = v.kind == Value::kString && v.text.isKnown();
        if (id != values::kNoExpr) {
            const values::Value flowed = flowValue(id, a.line);
            // A constant's single text stays as it always was; the graph's
            // value counts where it knows more.
            const bool knowsMore = flowed.alternatives().size() > 1 || (v.text.isPartial() && flowed.known() && !flowed.partial());
            if (!folded || knowsMore) {
                if (flowed.known()) a.kind = frontend::kLiteralNode;
                values::putValue(a, flowed, a.text);
                return;
            }
        }
        if (!folded) return;
        if (auto text = v.text.value()) {
            a.kind = frontend::kLiteralNode;
            a.text = std::move(*text);
        }
    }
    // A call of the program's own wrapper of a configured call: the SQL that
    // this call passes it, as a statement at the call.
    void wrapperCall(frontend::Node& n, values::ExprId id) {
        if (id == values::kNoExpr || !flow_) return;
        const std::int32_t parameter = flow_->wrapperParameter(id);
        if (parameter <= 0) return;
        const values::ExprId arg = flow_->argument(id, parameter - 1);
        if (arg == values::kNoExpr) return;
        const values::Value v = flowValue(arg, n.line);
        if (static_cast<std::size_t>(parameter) <= n.arguments.size()) {
            frontend::Node& a = n.arguments[static_cast<std::size_t>(parameter - 1)];
            if (v.known()) a.kind = frontend::kLiteralNode;
            values::putValue(a, v, a.text);
        }
        if (!v.known()) return;
        // The call's SQL is what the configured call inside makes of its arguments.
        const values::Value sql = flow_->wrapperText(id);
        if (!sql.known()) return;
        wrapped_->push_back(values::wrapperStatement(sql, n.line, n.column));
    }
};

}  // namespace

frontend::FileModel translateJava(const Program& program, const values::Flow* flow, JavaUnit& unit) {
    frontend::FileModel model;
    if (unit.translated) return model;
    unit.translated = true;
    model.warnings = std::move(unit.warnings);
    Completer completer(program, flow, unit, model);
    model.statements.reserve(unit.statements.size());
    std::vector<frontend::Statement> wrapped;  // waiting for their place in line order
    std::size_t waiting = 0;
    auto place = [&](std::int32_t beforeLine) {
        while (waiting < wrapped.size() && wrapped[waiting].line < beforeLine)
            model.statements.push_back(std::move(wrapped[waiting++]));
    };
    for (const PendingStatement& p : unit.statements) {
        place(p.line);
        frontend::Statement st;
        st.type = p.type;
        st.line = p.line;
        st.column = p.column;
        const std::size_t mark = wrapped.size();
        completer.statement(p, st.nodes, wrapped);
        std::stable_sort(wrapped.begin() + static_cast<std::ptrdiff_t>(mark), wrapped.end(),
                         [](const frontend::Statement& a, const frontend::Statement& b) { return a.line < b.line; });
        model.statements.push_back(std::move(st));
    }
    place(INT32_MAX);
    model.syntaxErrors = unit.syntaxErrors;
    model.firstErrorLine = unit.firstErrorLine;
    model.outOfTime = unit.outOfTime;
    // What translate needed is spent; free it before the next file's turn.
    releaseStorage(unit.syms);
    releaseStorage(unit.parts);
    releaseStorage(unit.locals);
    releaseStorage(unit.fixups);
    releaseStorage(unit.nodes);
    releaseStorage(unit.statements);
    releaseStorage(unit.pool);
    releaseStorage(unit.flowIds);
    return model;
}

}  // namespace scanner::java
