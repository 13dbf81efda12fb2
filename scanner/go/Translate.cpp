/*
 * Turns a linked Go unit into the front end's file model: each statement of the unit becomes a
 * model statement holding nodes for its calls. The expression trees are walked depth first, and
 * the Resolver tells what a call belongs to and which arguments are known texts. Where a value
 * graph is given, it fills in arguments that folding left open and adds the SQL of wrapper calls.
 * Those extra statements gather in the Translator and must be taken after each unit statement to
 * land right behind it, while warnings and the count of cut values gather until the end.
 */
#include "scanner/go/Translate.h"

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/frontend/Unresolved.h"
#include "scanner/go/FrontEnd.h"
#include "scanner/go/Resolve.h"
#include "scanner/values/Value.h"

namespace scanner::go {
namespace {

namespace fe = scanner::frontend;

class Translator {
public:
    // The unit is kept by reference and must outlive the Translator. A null flow is allowed:
    // arguments then stay as folded, and no wrapper statements or cut warnings arise.
    Translator(const GoUnit& u, const values::Flow* flow) : u_(u), r_(u), flow_(flow) {}

    // SQL statements that the calls of wrappers gave since the last take.
    std::vector<fe::Statement> takeWrapperStatements() { return std::move(wrapperStatements_); }
    std::vector<fe::Warning>& warnings() { return warnings_; }
    std::uint32_t cutValues() const { return cutValues_; }

    // Appends to out with the receiver's calls first, then those in the arguments, then the call
    // itself, so a().b(c()) gives a, c, b. kNone is accepted and adds nothing.
    void calls(Id e, std::vector<fe::Node>& out) {
        if (e == kNone) return;
        const Expr& x = u_.exprs[e];
        switch (x.kind) {
            case ExprKind::Call: {
                if (x.operand != kNone) {
                    const Expr& callee = u_.exprs[x.operand];
                    if (callee.kind == ExprKind::Selector) {
                        calls(callee.operand, out);
                    } else if (callee.kind != ExprKind::Name) {
                        // The callee of f()() is a call itself and gives its node first; a plain
                        // name holds none.
                        calls(x.operand, out);
                    }
                }
                for (std::uint32_t i = 0; i < x.count; ++i) calls(u_.lists[x.first + i], out);
                ResolvedCall rc = r_.resolveCall(e);
                // Conversions and builtins give no node, but their arguments were walked above:
                // len(f()) still gives f.
                if (rc.shape == CallShape::Call) out.push_back(callNode(x, rc));
                return;
            }
            case ExprKind::Selector:
            case ExprKind::Indirect:
            case ExprKind::Assert:
            case ExprKind::Convert: calls(x.operand, out); return;
            case ExprKind::Concat:
                calls(x.operand, out);
                calls(x.right, out);
                return;
            case ExprKind::Index:
                calls(x.operand, out);
                for (std::uint32_t i = 0; i < x.count; ++i) calls(u_.lists[x.first + i], out);
                return;
            case ExprKind::Composite:
            case ExprKind::Other:
                for (std::uint32_t i = 0; i < x.count; ++i) calls(u_.lists[x.first + i], out);
                return;
            default: return;  // names, literals; a function literal's calls are in its own statements
        }
    }

private:
    static void place(fe::Node& n, Position p) {
        n.line = p.line;
        n.column = p.column;
    }

    // A callee that is neither a name nor a selector, as in f()(), leaves the text empty and the
    // position at the call's own.
    fe::Node callNode(const Expr& call, const ResolvedCall& rc) {
        fe::Node n;
        n.kind = fe::kCallNode;
        n.package = std::string(rc.owner.package);
        n.className = std::string(rc.owner.className);
        fe::markUnresolved(n, kLanguage);
        place(n, call.pos);
        if (call.operand != kNone) {
            const Expr& callee = u_.exprs[call.operand];
            if (callee.kind == ExprKind::Name) {
                n.text = std::string(u_.text(callee.name));
                place(n, callee.pos);
            } else if (callee.kind == ExprKind::Selector) {
                n.text = std::string(u_.text(callee.name));
                // The place of the method's name replaces that of the call, so calls chained over
                // several lines each get their own line.
                place(n, u_.namePos(callee));
                if (callee.operand != kNone) n.target = std::make_unique<fe::Node>(receiverNode(callee.operand));
            }
        }
        n.arguments.reserve(call.count);
        for (std::uint32_t i = 0; i < call.count; ++i) n.arguments.push_back(argumentNode(u_.lists[call.first + i]));
        // Needs the arguments and the position already set: flowValues indexes n.arguments in step
        // with the call's list and places wrapper statements at n.
        if (flow_) flowValues(call, n);
        return n;
    }

    values::ExprId flowId(Id e) const {
        return u_.flowId(e);
    }

    // The texts that the graph gives an argument of a configured call or of
    // a wrapper's call; a literal or constant stays as folded.
    void flowValues(const Expr& call, fe::Node& n) {
        // The id comes from the address, so call must be the element of u_.exprs itself and not a
        // copy.
        Id self = static_cast<Id>(&call - u_.exprs.data());
        values::ExprId fc = flowId(self);
        // Counted from 1, with 0 for no wrapper: 2 selects the argument at i = 1, which the graph
        // is then asked for as 1.
        std::int32_t wrapper = fc == values::kNoExpr ? 0 : flow_->wrapperParameter(fc);
        for (std::uint32_t i = 0; i < call.count; ++i) {
            Id a = u_.lists[call.first + i];
            bool isWrapperArgument = wrapper == static_cast<std::int32_t>(i) + 1;
            if (!isWrapperArgument && !u_.isSqlArgument(a)) continue;
            values::ExprId id = isWrapperArgument ? flow_->argument(fc, wrapper - 1) : flowId(a);
            values::Value v = flow_->value(id);
            if (v.cut()) {
                warnings_.push_back({u_.exprs[a].pos.line(), kCutMessage});
                ++cutValues_;
            }
            fe::Node& arg = n.arguments[i];
            // A spread slice (args...) is not a single string, so it counts as unknown without
            // being folded.
            fe::FoldedString folded = u_.exprs[a].variadic ? fe::FoldedString::unknown() : r_.fold(a);
            if (!folded.isKnown() || folded.isPartial()) {
                values::putValue(arg, v, arg.text);
                if (!arg.unknownText) arg.kind = fe::kLiteralNode;
            }
            // A configured call that is also a wrapper (a scanned sqlx's DB.Select)
            // reports its own SQL already.
            if (isWrapperArgument && v.known() && !u_.isSqlArgument(a)) {
                // The call's SQL is what the configured call inside makes of its arguments.
                const values::Value sql = flow_->wrapperText(fc);
                // Without known SQL the call's node stays in the model, but no extra statement is
                // added.
                if (!sql.known()) continue;
                wrapperStatements_.push_back(values::wrapperStatement(sql, n.line, n.column));
            }
        }
    }

    // True for s.db.conn, false for open().conn: one operand on the way down that is not a name
    // makes the whole an expression.
    bool isNamePath(const Expr& x) const {
        if (x.kind == ExprKind::Name) return true;
        return x.kind == ExprKind::Selector && x.operand != kNone && isNamePath(u_.exprs[x.operand]);
    }

    fe::Node receiverNode(Id e) {
        const Expr& x = u_.exprs[e];
        fe::Node n;
        n.kind = isNamePath(x) ? fe::kNameNode : fe::kExpressionNode;
        n.text = std::string(u_.text(x.kind == ExprKind::Name ? x.name : x.text));
        place(n, x.pos);
        return n;
    }

    // The order of the cases matters: a constant's name folds first and gives its value, so with
    // const q = "SELECT 1" the argument q becomes a literal SELECT 1. Literals that do not fold
    // keep their source text, and a spread argument always ends as an expression.
    fe::Node argumentNode(Id e) {
        const Expr& x = u_.exprs[e];
        fe::Node n;
        place(n, x.pos);
        fe::FoldedString f = x.variadic ? fe::FoldedString::unknown() : r_.fold(e);
        if (std::optional<std::string> v = f.value()) {
            n.kind = fe::kLiteralNode;
            n.text = std::move(*v);
        } else if (x.kind == ExprKind::Literal && !x.variadic) {
            n.kind = fe::kLiteralNode;
            n.text = std::string(u_.text(x.text));
        } else if (x.kind == ExprKind::Name && !x.variadic) {
            n.kind = fe::kNameNode;
            n.text = std::string(u_.text(x.name));
        } else {
            n.kind = fe::kExpressionNode;
            n.text = std::string(u_.text(x.text));
        }
        return n;
    }

    static constexpr const char* kCutMessage =
        "a text has more alternatives than the scan follows (32, or 64 KiB); the first that fit are kept";

    const GoUnit& u_;
    Resolver r_;
    const values::Flow* flow_;
    std::vector<fe::Statement> wrapperStatements_;
    std::vector<fe::Warning> warnings_;
    std::uint32_t cutValues_ = 0;
};

}  // namespace

fe::FileModel translateGo(const GoUnit& unit, const values::Flow* flow) {
    fe::FileModel model;
    model.warnings = unit.warnings;
    model.syntaxErrors = unit.syntaxErrors;
    model.firstErrorLine = unit.firstErrorLine;
    model.outOfTime = unit.outOfTime;
    model.statements.reserve(unit.statements.size());
    Translator t(unit, flow);
    for (const Statement& s : unit.statements) {
        fe::Statement out;
        out.type = s.type;
        const Position at = s.pos;
        out.line = at.line;
        out.column = at.column;
        for (std::uint32_t i = 0; i < s.count; ++i) t.calls(unit.lists[s.first + i], out.nodes);
        // Statements without calls are kept too, with no nodes.
        model.statements.push_back(std::move(out));
        // A wrapper's call gives its SQL as a statement of its own, at the call.
        for (fe::Statement& w : t.takeWrapperStatements()) model.statements.push_back(std::move(w));
    }
    for (fe::Warning& w : t.warnings()) model.warnings.push_back(std::move(w));
    model.cutValues = t.cutValues();
    return model;
}

}  // namespace scanner::go
