#include "tools/host/java/JavaTranslate.h"

#include "tools/host/frontend/ModelNumbers.h"

namespace host::java {
namespace {

// Read recorded one fixup per call, then one per argument, in the order in
// which it appended the nodes: a container's contents before the container,
// an argument's calls before the call. Walking each node list in order, a
// container's children where the container stands, meets them in that order.
class Completer {
public:
    Completer(const Program& program, JavaUnit& unit) : program_(program), unit_(unit), resolver_(program, unit) {}

    void nodes(std::vector<frontend::Node>& list) {
        for (frontend::Node& n : list) {
            if (n.kind == frontend::kContainerNode) {
                nodes(n.children);
            } else if (n.kind == frontend::kCallNode) {
                call(n);
                for (frontend::Node& a : n.arguments) argument(a);
            }
        }
    }

private:
    const Program& program_;
    JavaUnit& unit_;
    Resolver resolver_;
    std::size_t next_ = 0;

    const Fixup* take() { return next_ < unit_.fixups.size() ? &unit_.fixups[next_++] : nullptr; }

    void call(frontend::Node& n) {
        const Fixup* f = take();
        if (!f) return;
        TypeRef owner;
        switch (f->kind) {
            case Fixup::kMethod: owner = resolver_.get(f->sym).owner; break;
            case Fixup::kConstructor: owner = resolver_.get(f->sym).type; break;
            case Fixup::kSuperConstructor: owner = program_.superOf(program_.globalClass(unit_, f->cls)); break;
            case Fixup::kThisConstructor: owner = program_.classRef(program_.globalClass(unit_, f->cls)); break;
            case Fixup::kArgument: break;
        }
        n.package = std::move(owner.package);
        n.className = std::move(owner.className);
    }
    void argument(frontend::Node& a) {
        const Fixup* f = take();
        if (!f || f->sym == kNoSym) return;
        const Value& v = resolver_.get(f->sym).value;
        if (v.kind != Value::kString) return;
        if (auto text = v.text.value()) {
            a.kind = frontend::kLiteralNode;
            a.text = std::move(*text);
        }
    }
};

}  // namespace

frontend::FileModel translateJava(const Program& program, JavaUnit& unit) {
    frontend::FileModel model;
    if (unit.translated) return model;
    unit.translated = true;
    Completer completer(program, unit);
    for (frontend::Statement& s : unit.statements) completer.nodes(s.nodes);
    model.statements = std::move(unit.statements);
    model.warnings = std::move(unit.warnings);
    model.syntaxErrors = unit.syntaxErrors;
    // What translate needed is spent; free it before the next file's turn.
    unit.syms = {};
    unit.parts = {};
    unit.locals = {};
    unit.fixups = {};
    return model;
}

}  // namespace host::java
