#include "scanner/python/FrontEnd.h"

#include "scanner/frontend/FreedMemory.h"
#include "scanner/frontend/ModelNumbers.h"
#include "scanner/frontend/Parallel.h"
#include "scanner/frontend/Unresolved.h"
#include "scanner/python/Arguments.h"
#include "scanner/python/CallOrder.h"
#include "scanner/python/Lower.h"
#include "scanner/python/Reader.h"
#include "scanner/python/Resolve.h"
#include "scanner/python/Resolved.h"
#include "scanner/python/ShownSource.h"
#include "scanner/python/SqlStart.h"
#include "scanner/values/Flow.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <type_traits>
#include <stdexcept>

namespace scanner::python {
namespace {

using namespace scanner::frontend;

// Lowering's memos grow among the holes that the read left (trimmed, so not
// resident) while its many passing texts and values fill and free pages of
// them: handed back every so many expressions lowered (calibre's 18.6 MB:
// seven times), the lowering's peak fell from 151 to 143 MB on one thread,
// below the read's, and calibre's whole peak on 15 from 188 to 179 MB. The
// answers for translate hand them back at the same pace.
constexpr std::size_t kTrimEveryLinkedExprs = std::size_t{1} << 17;

constexpr std::string_view kCutMessage =
    "a text has more alternatives than the scan follows (32, or 64 KiB); the first that fit are kept";

class Translator {
public:
    Translator(const PythonUnit& u, const CalleeTable& callees, const values::Flow* flow,
               const std::set<std::int32_t>* wrapperFunctions)
        : u_(u), callees_(callees), flow_(flow), wrapperFunctions_(wrapperFunctions) {}

    FileModel run() {
        out_.warnings = u_.warnings;
        out_.syntaxErrors = u_.syntaxErrors;
        out_.firstErrorLine = u_.firstErrorLine;
        out_.outOfTime = u_.outOfTime;
        out_.statements.reserve(u_.statements.size());
        for (const Stmt& s : u_.statements) {
            Statement st;
            st.type = s.type;
            st.line = s.line;
            st.column = s.column;
            nodes_ = &st.nodes;
            for (Index r : u_.rootsOf(s)) walkCalls(u_, r, *this);
            out_.statements.push_back(std::move(st));
        }
        mergeWrapperCalls();
        return std::move(out_);
    }

private:
    // The flow's expression for a call or argument, or -1.
    values::ExprId flowOf(Index e) const {
        auto it = std::lower_bound(u_.flow.begin(), u_.flow.end(), e,
                                   [](const std::pair<Index, std::int32_t>& p, Index i) { return p.first < i; });
        return it != u_.flow.end() && it->first == e ? it->second : values::kNoExpr;
    }

    values::Value valueOf(values::ExprId id, std::int32_t line) {
        values::Value v = flow_->value(id);
        // Every argument of a scanned function's call is lowered; a cut is
        // worth a word only where the text is SQL, not a page being built.
        if (v.cut() && v.first() && startsLikeSql(*v.first())) {
            out_.warnings.push_back({line, std::string(kCutMessage)});
            ++out_.cutValues;
        }
        return v;
    }

    // A call of a wrapper: one SQL statement of its own, with the texts that
    // it passes at the wrapper's SQL parameter.
    void wrapperCall(Index call, const Node& n) {
        if (!flow_) return;
        const values::ExprId id = flowOf(call);
        const std::int32_t parameter = id == values::kNoExpr ? 0 : flow_->wrapperParameter(id);
        values::ExprId argument = parameter > 0 ? flow_->argument(id, parameter - 1) : values::kNoExpr;
        bool guessed = false;
        if (parameter <= 0) {
            auto g = std::lower_bound(u_.guesses.begin(), u_.guesses.end(), call,
                                      [](const PythonUnit::Guess& x, Index i) { return x.call < i; });
            if (g == u_.guesses.end() || g->call != call || !wrapperFunctions_->count(g->function)) return;
            argument = g->argument;
            guessed = true;
        }
        if (argument == values::kNoExpr) return;
        const values::Value v = valueOf(argument, n.line);
        if (!v.known() || (guessed && !startsLikeSql(*v.first()))) return;
        // A resolved call's SQL is what the configured call inside makes of
        // its arguments; a guessed one's is its argument.
        const values::Value sql = guessed ? v : flow_->wrapperText(id);
        if (!sql.known()) return;
        extra_.push_back(values::wrapperStatement(sql, n.line, n.column));
    }

    // The wrappers' statements among the others, by line; a statement that
    // starts on the same line comes first, as it holds the call.
    void mergeWrapperCalls() {
        if (extra_.empty()) return;
        std::stable_sort(extra_.begin(), extra_.end(), [](const Statement& a, const Statement& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        std::vector<Statement> merged;
        merged.reserve(out_.statements.size() + extra_.size());
        std::size_t k = 0;
        for (Statement& s : out_.statements) {
            while (k < extra_.size() && extra_[k].line < s.line) merged.push_back(std::move(extra_[k++]));
            merged.push_back(std::move(s));
        }
        while (k < extra_.size()) merged.push_back(std::move(extra_[k++]));
        out_.statements = std::move(merged);
    }

    std::string source(const Expr& e) const {
        std::string_view t = std::string_view(u_.text).substr(e.begin, e.end - e.begin);
        if (t.size() > kMaxSourceText) t = t.substr(0, kMaxSourceText);
        return std::string(t);
    }

public:
    // walkCalls' visitor: each call a node of nodes_, each lambda or
    // comprehension a container of the nodes inside it.
    void call(Index i) {
        nodes_->push_back(callNode(i));
        wrapperCall(i, nodes_->back());
    }

    template <class Inside>
    void body(Index i, Inside inside) {
        const Expr& e = u_.exprs[i];
        Node c;
        c.kind = kContainerNode;
        c.subkind = kFunctionBody;
        c.line = e.line;
        c.column = e.column;
        std::vector<Node>* outer = nodes_;
        nodes_ = &c.children;
        inside();
        nodes_ = outer;
        nodes_->push_back(std::move(c));
    }

private:
    Node argument(const Argument& a) {
        const Index i = a.value;
        const Expr& e = u_.exprs[i];
        Node n;
        n.line = e.line;
        n.column = e.column;
        if (a.unpacked) {
            // *args, **kwargs: many arguments; *args passed on stands for
            // the first of its callers' extra ones.
            n.kind = kExpressionNode;
            n.text = ((a.keyword.size == 0) ? "*" : "**") + source(e);
            // The sequence itself is never the SQL: no known text unless the flow knows its first.
            n.unknownText = true;
            if (const values::ExprId id = flow_ ? flowOf(i) : values::kNoExpr; id != values::kNoExpr && (a.keyword.size == 0)) {
                const values::Value v = valueOf(id, e.line);
                if (v.known()) n.kind = kLiteralNode;
                values::putValue(n, v, n.text);
            }
            return n;
        }
        if (const values::ExprId id = flow_ ? flowOf(i) : values::kNoExpr; id != values::kNoExpr) {
            const values::Value v = valueOf(id, e.line);
            n.kind = v.known() ? kLiteralNode : e.kind == ExprKind::Name ? kNameNode : kExpressionNode;
            values::putValue(n, v, e.kind == ExprKind::Name ? std::string_view(u_.str(e.text)) : std::string_view(source(e)));
            return n;
        }
        if (e.kind == ExprKind::String) {
            n.kind = kLiteralNode;
            n.text = u_.str(e.text);
        } else if (const Text* f = asksFold(u_, a) ? &next(u_.folds, folds_) : nullptr; f && f->offset != kNoFold.offset) {
            n.kind = kLiteralNode;
            n.text = std::string_view(u_.folded).substr(f->offset, f->size);
        } else if (e.kind == ExprKind::Literal) {
            n.kind = kLiteralNode;
            n.text = source(e);
        } else if (e.kind == ExprKind::Name) {
            n.kind = kNameNode;
            n.text = u_.str(e.text);
        } else {
            n.kind = kExpressionNode;
            n.text = source(e);
        }
        return n;
    }

    Node callNode(Index i) {
        const Expr& e = u_.exprs[i];
        const CalleeNames& c = callees_.get(next(u_.callees, calls_));
        Node n;
        n.kind = kCallNode;
        n.text = c.text;
        n.package = c.package;
        n.className = c.className;
        frontend::markUnresolved(n, kLanguage);
        n.line = e.line;
        n.column = e.column;
        if (e.a != kNone) {
            const Expr& fn = u_.exprs[e.a];
            if (fn.kind == ExprKind::Attribute) {
                n.line = fn.name.line;
                n.column = fn.name.column;
                if (fn.a != kNone) {
                    const Expr& recv = u_.exprs[fn.a];
                    auto t = std::make_unique<Node>();
                    t->kind = recv.kind == ExprKind::Name || recv.kind == ExprKind::Attribute ? kNameNode : kExpressionNode;
                    t->text = source(recv);
                    t->line = recv.line;
                    t->column = recv.column;
                    n.target = std::move(t);
                }
            } else if (fn.kind != ExprKind::Name) {
                n.text = source(fn);
            }
        }
        for (std::size_t k : argumentOrder(u_, e, c.text)) n.arguments.push_back(argument(u_.args(e)[k]));
        return n;
    }

    // The next of link's answers, which come in the order of this walk.
    template <typename Answer>
    static const Answer& next(const std::vector<Answer>& answers, std::size_t& taken) {
        if (taken >= answers.size()) throw std::logic_error("python: translate asked more than link answered");
        return answers[taken++];
    }

    const PythonUnit& u_;
    const CalleeTable& callees_;
    const values::Flow* flow_;
    const std::set<std::int32_t>* wrapperFunctions_;
    FileModel out_;
    std::vector<Node>* nodes_ = nullptr;  // where walkCalls' nodes go now
    std::vector<Statement> extra_;
    std::size_t calls_ = 0;  // of u_.callees taken
    std::size_t folds_ = 0;  // of u_.folds taken
};

class PythonFrontEnd : public FrontEnd {
public:
    std::string_view language() const override { return kLanguage; }
    bool accepts(std::string_view extension) const override { return extension == ".py"; }
    std::size_t parseWeight() const override { return frontend::kPythonParseWeight; }

    std::unique_ptr<Unit> read(const SourceFile& file) const override { return readPython(file); }

    void setSqlCalls(const SqlCalls* calls) override {
        own_ = calls ? frontend::ownSqlCalls(*calls, kLanguage) : SqlCalls{};
        sqlCalls_ = calls ? &own_ : nullptr;
    }

    void link(const std::vector<Unit*>& units) override {
        std::vector<const PythonUnit*> python;
        std::vector<PythonUnit*> writable;
        for (Unit* u : units)
            if (auto* p = dynamic_cast<PythonUnit*>(u)) {
                python.push_back(p);
                writable.push_back(p);
            }
        const ModuleIndex modules(python);
        flow_ = std::make_unique<values::Flow>();
        wrappers_.clear();
        wrapperFunctions_.clear();
        std::vector<FunctionRef> functions;
        {
            // Its memos go before the solve grows the flow, and so before the answers grow.
            Lowering lowering(*flow_, modules, sqlCalls_);
            lowering.classes(writable);
            std::size_t sinceTrim = 0;
            for (PythonUnit* u : writable) {
                lowering.lower(*u);
                sinceTrim += u->exprs.size();
                if (sinceTrim >= kTrimEveryLinkedExprs) {
                    frontend::returnFreedMemory();
                    sinceTrim = 0;
                }
            }
            lowering.finish();
            functions = lowering.takeFunctions();
        }
        flow_->solve([&](values::FunctionId f) {
            return Lowering::qualifiedName(*functions[static_cast<std::size_t>(f)].unit, functions[static_cast<std::size_t>(f)].scope);
        });
        for (const values::Wrapper& w : flow_->wrappers()) {
            wrapperFunctions_.insert(w.function);
            const FunctionRef& f = functions[w.function];
            // A method's parameters count as its callers write them, self left out.
            const std::int32_t parameter = w.parameter - (f.unit->scopes[f.scope].selfParameter ? 1 : 0);
            if (parameter < 1) continue;
            wrappers_.push_back(WrapperInfo{w.name, parameter, w.reaches, w.site.file, w.site.line});
        }
        std::vector<FunctionRef>().swap(functions);
        callees_.clear();
        // The lowering's memos went before the solve; the answers' resolvers
        // fill and free pages of the same room again, so on one thread they
        // go back as lowering's do (calibre: 141 MB at the end in place of
        // 148). On several, a trim beside busy workers would stall them.
        frontend::returnFreedMemory();
        std::size_t sinceTrim = 0;
        frontend::forEachIndex(writable.size(), threads_, [&](std::size_t i) {
            try {
                resolveForTranslate(*writable[i], modules, callees_);
            } catch (...) {
                // Translate reports the file as this front end's failure.
                writable[i]->callees.clear();
                writable[i]->folds.clear();
            }
            if (threads_ > 1) return;
            sinceTrim += writable[i]->exprs.size();
            if (sinceTrim >= kTrimEveryLinkedExprs) {
                frontend::returnFreedMemory();
                sinceTrim = 0;
            }
        });
        for (PythonUnit* u : writable) dropLinkOnly(*u);
    }

    void setThreads(unsigned threads) override { threads_ = threads; }

    std::vector<WrapperInfo> wrappers() const override { return wrappers_; }
    UnsettledTexts unsettledTexts() const override {
        if (!flow_) return {};
        return {flow_->unsettled().slots, flow_->unsettled().functions};
    }

    FileModel translate(Unit& unit) const override {
        auto* u = dynamic_cast<PythonUnit*>(&unit);
        if (!u) return {};
        return Translator(*u, callees_, flow_.get(), &wrapperFunctions_).run();
    }

private:
    // What only link read: the names that the resolver looked up. Swapped
    // out, as `v = {}` picks the initializer-list assignment, which empties
    // a vector and keeps its room.
    static void dropLinkOnly(PythonUnit& u) {
        auto release = [](auto& v) { std::decay_t<decltype(v)>().swap(v); };
        release(u.scopes);
        release(u.bindings);
        release(u.selfAttributes);
        release(u.bases);
        release(u.returns);
        release(u.returnOrders);
        release(u.parameters);
        release(u.members);
        release(u.names);
        release(u.named);
    }

    SqlCalls own_;
    const SqlCalls* sqlCalls_ = nullptr;
    unsigned threads_ = 1;
    CalleeTable callees_;
    std::unique_ptr<values::Flow> flow_;
    std::vector<WrapperInfo> wrappers_;
    std::set<std::int32_t> wrapperFunctions_;

};

}  // namespace

std::unique_ptr<FrontEnd> makePythonFrontEnd() { return std::make_unique<PythonFrontEnd>(); }

}  // namespace scanner::python
