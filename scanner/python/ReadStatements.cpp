// The reader's statements, blocks and scopes: each statement in source order
// with the expressions whose calls are its nodes, and the names it binds
// (assignment targets, loop and with variables, except aliases, self.x in a
// method) at the order it binds them, since a name's value is its last
// binding before the use.
#include "scanner/python/FileReader.h"

#include "scanner/frontend/ModelNumbers.h"

#include <string>
#include <vector>

namespace scanner::python {

using namespace scanner::frontend;

// Walks blocks and turns their statements into entries opened by beginStatement, whose index root
// then uses to attach expressions. Values are read before the names they feed are bound. Branching
// statements share one protocol over flow_: beginJoin, endBranch after each branch, nextBranch
// before a later one, and finishJoin once at the end. Return and raise set flow_.stopped, which
// makes endBranch leave that branch out of the join. A null node is no body and does nothing; one
// nested too deep is skipped with all its statements.
void PythonFileReader::body(TSNode n) {
    if (ts_node_is_null(n)) return;
    if (tooDeep(n)) return;
    ++depth_;
    if (type(n) == T::Block) {
        for (TSNode c : children(n)) statement(c);
    } else {
        statement(n);
    }
    --depth_;
}

void PythonFileReader::statement(TSNode n) {
    switch (type(n)) {
        case T::ExpressionStmt: return expressionStatement(n);
        case T::Return: {
            const Index s = beginStatement(kReturnStatement, n);
            for (TSNode c : children(n)) {
                const Index e = expr(c);
                root(s, e);
                // returns and returnOrders grow together, so entry i of one belongs to entry i of
                // the other. A bare return has no child and adds to neither.
                if (scope().kind == ScopeKind::Function) {
                    draft().returns.push_back(e);
                    draft().returnOrders.push_back(order_);
                }
            }
            // What this branch bound cannot reach the code after the join: endBranch sees the
            // flag, drops the branch's end and clears the flag for the next branch.
            flow_.stopped = true;
            return;
        }
        case T::If: {
            const Index s = beginStatement(kIfStatement, n);
            // The condition is read before the join opens, because it runs whichever branch is
            // taken: a name bound by := in it must not count as bound in one branch only.
            root(s, expr(field(n, g_.fCondition)));
            Join j = beginJoin();
            body(field(n, g_.fConsequence));
            endBranch(j);
            bool otherwise = false;
            for (auto [c, f] : fieldChildren(n)) {
                if (f != g_.fAlternative) continue;
                // Needed before the elif's condition is read as well, since that condition runs
                // only when the branches above were not taken and must not see their bindings.
                nextBranch(j);
                if (type(c) == T::Elif) {
                    const Index e = beginStatement(kIfStatement, c);
                    root(e, expr(field(c, g_.fCondition)));
                    body(field(c, g_.fConsequence));
                } else {
                    otherwise = true;
                    body(field(c, g_.fBody));
                }
                endBranch(j);
            }
            // Without an else the if may do nothing, so the earlier binding stays a candidate.
            // With x = 1 before and x = 2 in the if, x merges to both; with x = 3 in an else, it
            // merges to 2 and 3 only.
            finishJoin(j, !otherwise);
            return;
        }
        case T::For: {
            const Index s = beginStatement(kLoopStatement, n);
            const Index iterable = expr(field(n, g_.fRight));
            root(s, iterable);
            // The iterable is evaluated once, before the loop, so it is read outside the join. The
            // target is bound inside it, since a loop over nothing leaves the name as it was.
            Join j = beginJoin();
            TSNode target = field(n, g_.fLeft);
            if (type(target) == T::Identifier) {
                Binding b;
                b.name = keep(source(target));
                b.kind = BindingKind::ForEach;
                b.expr = iterable;
                bind(std::move(b));
            } else {
                // For k, v in pairs the names are bound without a value, which still keeps their
                // older values from being taken as current.
                bindTargets(target, kNone);
            }
            body(field(n, g_.fBody));
            endBranch(j);
            // The loop may run no round, so the earlier binding is a member too, and it comes
            // first. After parts = [] and a loop with parts.append(x), parts merges to the list
            // and the append, with loopHole set for further rounds.
            finishJoin(j, true, true);
            elseBody(field(n, g_.fAlternative));
            return;
        }
        case T::While: {
            const Index s = beginStatement(kLoopStatement, n);
            // A while's condition runs at least once, even when the body does not, so what :=
            // binds in it is bound outside the join.
            root(s, expr(field(n, g_.fCondition)));
            Join j = beginJoin();
            body(field(n, g_.fBody));
            endBranch(j);
            finishJoin(j, true, true);
            elseBody(field(n, g_.fAlternative));
            return;
        }
        case T::Try: {
            // The try body and each handler are branches (a handler starting
            // from before the body); else and finally follow where they join.
            beginStatement(kTryStatement, n);
            Join j = beginJoin();
            bool handlers = false, joined = false;
            for (TSNode c : children(n)) {
                switch (type(c)) {
                    case T::Block: body(c); break;
                    case T::Except:
                        // The first handler closes the branch of the try body. A try without
                        // handlers never gets here: its body is no branch, and its bindings simply
                        // hold for what follows.
                        if (!handlers) endBranch(j);
                        handlers = true;
                        nextBranch(j);
                        exceptClause(c);
                        endBranch(j);
                        break;
                    case T::Else: case T::Finally:
                        // No path goes round both the body and the handlers, hence false: if each
                        // of them returned or raised, the code after is stopped as well. joined
                        // keeps an else followed by a finally from joining twice.
                        if (handlers && !joined) finishJoin(j, false);
                        joined = true;
                        elseBody(c);
                        break;
                    default: break;
                }
            }
            if (handlers && !joined) finishJoin(j, false);
            return;
        }
        case T::With: return withStatement(n);
        case T::FunctionDef: return functionDefinition(n, {});
        case T::ClassDef: return classDefinition(n, {});
        case T::Decorated: {
            std::vector<TSNode> decorators;
            TSNode definition = field(n, g_.fDefinition);
            for (TSNode c : children(n))
                if (type(c) == T::Decorator) decorators.push_back(c);
            if (type(definition) == T::ClassDef) return classDefinition(definition, decorators);
            if (type(definition) == T::FunctionDef) return functionDefinition(definition, decorators);
            return;
        }
        case T::Raise:
            simpleStatement(n, kThrowStatement);
            // As with return, a handler that ends in raise adds no binding to the join after its
            // try.
            flow_.stopped = true;
            return;
        case T::Match: {
            const Index s = beginStatement(kSwitchStatement, n);
            for (auto [c, f] : fieldChildren(n))
                if (f == g_.fSubject) root(s, expr(c));
            TSNode cases = field(n, g_.fBody);
            if (ts_node_is_null(cases)) return;
            Join j = beginJoin();
            for (TSNode c : children(cases)) {
                if (type(c) != T::Case) continue;
                // Before the first case no name has changed yet, so this call binds nothing there.
                nextBranch(j);
                body(field(c, g_.fConsequence));
                endBranch(j);
            }
            // No case may match, so the bindings from before the match stay candidates. A final
            // case _ is not told apart and keeps them too.
            finishJoin(j, true);
            return;
        }
        case T::Import: case T::ImportFrom: case T::FutureImport:
            beginStatement(kOtherStatement, n);
            return importStatement(n);
        case T::SimpleOther: return simpleStatement(n, kOtherStatement);
        case T::Error: {
            // Recovery: statements the parser still saw inside are read as
            // such; the rest of what it holds is one statement of its own.
            Index s = kNone;
            // The statement for the leftovers is opened by the first of them, so an error node
            // that holds only statements adds none. Later leftovers join that same statement, even
            // with other statements in between.
            for (TSNode c : children(n)) {
                if (isStatementType(type(c))) {
                    statement(c);
                } else {
                    if (s == kNone) s = beginStatement(kOtherStatement, n);
                    root(s, expr(c));
                }
            }
            return;
        }
        case T::Comment: return;
        default:
            // An expression that stands where a statement is expected becomes a statement of its
            // own; unnamed nodes, which are bare tokens, are passed over.
            if (ts_node_is_named(n)) {
                const Index s = beginStatement(kExpressionStatement, n);
                root(s, expr(n));
            }
            return;
    }
}

// The clause is read as plain code under the bindings then in force, with no join of its own, so
// callers finish their join first. A loop without an else passes a null node here.
void PythonFileReader::elseBody(TSNode n) {
    if (!ts_node_is_null(n)) body(field(n, g_.fBody));
}

void PythonFileReader::simpleStatement(TSNode n, std::int32_t type) {
    const Index s = beginStatement(type, n);
    for (TSNode c : children(n)) root(s, expr(c));
}

// Runs between nextBranch and endBranch, so the alias belongs to the handler's branch. The alias
// is bound without a value: in the block that follows, the name no longer means what it meant
// before. No statement is begun for the clause itself.
void PythonFileReader::exceptClause(TSNode n) {
    for (TSNode c : children(n)) {
        if (type(c) == T::Block) {
            body(c);
        } else if (type(c) == T::AsPattern) {
            TSNode alias = field(c, g_.fAlias);
            if (!ts_node_is_null(alias)) bindTargets(alias, kNone);
        }
    }
}

void PythonFileReader::withStatement(TSNode n) {
    // A with opens no join: its body is read as running once, so the bindings made there carry on
    // after it.
    const Index s = beginStatement(kTryStatement, n);
    for (TSNode clause : children(n)) {
        if (type(clause) == T::Block) {
            body(clause);
            continue;
        }
        if (type(clause) != T::WithClause) continue;
        // Items go left to right and each alias is bound before the next item is read, because
        // with a() as x, x.b() as y uses the first name in the second item.
        for (TSNode item : children(clause)) {
            TSNode value = field(item, g_.fValue);
            if (ts_node_is_null(value)) continue;
            if (type(value) == T::AsPattern) {
                auto parts = children(value);
                if (parts.empty()) continue;
                const Index e = expr(parts[0]);
                root(s, e);
                TSNode alias = field(value, g_.fAlias);
                if (!ts_node_is_null(alias)) {
                    // A single name refers to the item's own expression, so in with open(p) as f
                    // the name f leads to the open call. Any other target, such as (a, b), has its
                    // names bound without a value.
                    auto names = children(alias);
                    if (names.size() == 1 && type(names[0]) == T::Identifier) {
                        Binding b;
                        b.name = keep(source(names[0]));
                        b.kind = BindingKind::Value;
                        b.expr = e;
                        bind(std::move(b));
                    } else {
                        bindTargets(alias, kNone);
                    }
                }
            } else {
                root(s, expr(value));
            }
        }
    }
}

void PythonFileReader::expressionStatement(TSNode n) {
    auto parts = children(n);
    if (parts.size() == 1 && (type(parts[0]) == T::Assignment || type(parts[0]) == T::AugAssignment)) {
        const Index s = beginStatement(kDeclarationStatement, n);
        assignment(parts[0], s);
        return;
    }
    const Index s = beginStatement(kExpressionStatement, n);
    for (TSNode c : parts) root(s, expr(c));
    // Done after the call has been read, since bindAppend looks at the finished expression. It
    // binds only for a call of append or extend on a plain name with one positional argument;
    // other expressions pass through unchanged.
    if (parts.size() == 1 && !roots_[s].empty()) bindAppend(roots_[s].front());
}

void PythonFileReader::assignment(TSNode n, Index stmt) {
    // a = b = f(): every target gets the rightmost value.
    std::vector<TSNode> targets;
    TSNode annotation{};
    TSNode value{};
    bool augmented = false;
    TSNode cur = n;
    for (;;) {
        // Chained assignments nest to the right, so a = b = f() is walked as a, then b, with f()
        // as the value. The walk is a loop and does not touch depth_; the count of targets limits
        // it, and what is left at the limit is read as the value.
        targets.push_back(field(cur, g_.fLeft));
        if (type(cur) == T::AugAssignment) augmented = true;
        if (ts_node_is_null(annotation)) annotation = field(cur, g_.fType);
        TSNode right = field(cur, g_.fRight);
        if (!ts_node_is_null(right) && (type(right) == T::Assignment || type(right) == T::AugAssignment) &&
            targets.size() < static_cast<std::size_t>(kMaxNesting)) {
            cur = right;
            continue;
        }
        value = right;
        break;
    }
    // Read before any target is bound, so that a := inside the value binds first. A bare x: int
    // has no value and binds x with the annotation alone.
    const Index v = ts_node_is_null(value) ? kNone : expr(value);
    root(stmt, v);
    const Index a = ts_node_is_null(annotation) ? kNone : expr(annotation);
    bool plus = false;
    if (augmented) {
        TSNode op = field(n, g_.fOperator);
        plus = !ts_node_is_null(op) && source(op) == "+=";
    }
    for (TSNode t : targets) {
        if (ts_node_is_null(t)) continue;
        if (augmented) {
            if (type(t) == T::Identifier) {
                Binding b;
                b.name = keep(source(t));
                // x += y is kept as an addition of y to what x held. After any other operator the
                // result is not known, so x *= 2 becomes an assignment without a value, which
                // hides the older one.
                b.kind = plus ? BindingKind::AugAdd : BindingKind::Assign;
                b.expr = plus ? v : kNone;
                bind(std::move(b));
            }
            root(stmt, targetCalls(t));
            continue;
        }
        bindTargets(t, v, a);
        root(stmt, targetCalls(t));
    }
}

// The calls in an assignment target (a[f()] = ...): a bare name has none.
Index PythonFileReader::targetCalls(TSNode t) {
    const T k = type(t);
    if (k == T::Identifier || k == T::PatternList || k == T::TuplePattern) return kNone;
    // An attribute or subscript is read in full here, also when it holds no call; keepReached
    // later drops such roots.
    return expr(t);
}

// Binds the names in a target to value, an index into unit_.exprs or kNone when it is not known.
// The binding is made in both cases, because an unknown value must still end the reach of the
// older one.
void PythonFileReader::bindTargets(TSNode t, Index value, Index annotation) {
    if (ts_node_is_null(t)) return;
    switch (type(t)) {
        case T::Identifier: {
            Binding b;
            b.name = keep(source(t));
            b.expr = value;
            b.annotation = annotation;
            bind(std::move(b));
            return;
        }
        case T::Attribute: {
            // self.x = ... in a method: an attribute of the class.
            TSNode object = field(t, g_.fObject);
            // selfName_ is empty where there is no self to speak of, and attributes of any other
            // object bind nothing.
            if (selfName_.empty() || type(object) != T::Identifier || source(object) != selfName_) return;
            Binding b;
            b.name = keep(source(field(t, g_.fAttribute)));
            b.expr = value;
            b.annotation = annotation;
            // This binding goes straight into the class's draft and not through bind, so scope and
            // order are set by hand. It also leaves flow_ untouched: attributes of self take no
            // part in the joins of branches.
            b.scope = scope_;
            b.order = order_;
            drafts_[static_cast<std::size_t>(classOfSelf_)].selfAttributes.push_back(std::move(b));
            return;
        }
        case T::PatternList: case T::TuplePattern: case T::Tuple: case T::ExpressionList: case T::AsPatternTarget: {
            auto parts = children(t);
            const Expr* tuple = value != kNone && unit_.exprs[value].kind == ExprKind::Tuple ? &unit_.exprs[value] : nullptr;
            // Values are paired only when the right side is a tuple of the same length: a, b =
            // f(), 2 gives a the call and b the 2. For a, b = f(), or two targets against three
            // values, each name is bound without a value. Nested targets repeat the test on their
            // own element.
            const bool pairwise = tuple && tuple->list.count == parts.size();
            std::vector<Index> elements;
            if (pairwise) elements.assign(unit_.list(*tuple).begin(), unit_.list(*tuple).end());
            for (std::size_t i = 0; i < parts.size(); ++i) bindTargets(parts[i], pairwise ? elements[i] : kNone);
            return;
        }
        // A subscript target such as d[k] changes an object but binds no name; the calls in it are
        // left to targetCalls.
        default:
            return;
    }
}

}  // namespace scanner::python
