// The reader's declarations: the module, its imports (absolute, relative and
// aliased) and the definitions of functions and classes, with their
// decorators, parameters and bases. A definition opens a scope, and a method
// learns the name its first parameter gives self, so that statements can put
// attributes on their class.
#include "scanner/python/FileReader.h"

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/frontend/SyntaxNodes.h"

#include <string>
#include <vector>

namespace scanner::python {

using namespace scanner::frontend;

void PythonFileReader::run(TSNode root) {
    cursor_ = ts_tree_cursor_new(root);
    Scope module;
    module.kind = ScopeKind::Module;
    module.name = unit_.module;
    addScope(std::move(module), {});
    unit_.syntaxErrors = ts_node_has_error(root);
    unit_.firstErrorLine = frontend::firstErrorLine(root);
    for (TSNode c : children(root)) statement(c);
    compact();
    indexNames();
    if (cut_)
        unit_.warnings.push_back({cutLine_, "nesting deeper than " + std::to_string(kMaxNesting) +
                                                " levels: the calls inside it are not read"});
}

// Every unit waits for link at once, so the growth slack of its vectors (up
// to half of each) would be paid by the whole program.
void PythonFileReader::compact() {
    flattenScopes();
    keepReached();
    auto fit = [](auto& v) { v.shrink_to_fit(); };
    fit(unit_.exprs);
    fit(unit_.pool);
    fit(unit_.lists);
    fit(unit_.arguments);
    fit(unit_.scopes);
    fit(unit_.statements);
    fit(unit_.members);
    // A statement's roots grow while statements nested in it are read, so
    // they are joined into one vector only now.
    for (std::size_t i = 0; i < unit_.statements.size(); ++i) {
        unit_.statements[i].roots = Run{static_cast<std::uint32_t>(unit_.roots.size()), static_cast<std::uint32_t>(roots_[i].size())};
        unit_.roots.insert(unit_.roots.end(), roots_[i].begin(), roots_[i].end());
    }
    std::vector<std::vector<Index>>().swap(roots_);
    fit(unit_.roots);
}

// Each list is counted first, so that its vector is made at its size once.
void PythonFileReader::flattenScopes() {
    auto flatten = [this](auto& to, auto list, Run Scope::*run) {
        std::size_t total = 0;
        for (const ScopeDraft& d : drafts_) total += (d.*list).size();
        to.reserve(total);
        for (std::size_t i = 0; i < drafts_.size(); ++i) {
            const auto& from = drafts_[i].*list;
            if (run) unit_.scopes[i].*run = Run{static_cast<std::uint32_t>(to.size()), static_cast<std::uint32_t>(from.size())};
            to.insert(to.end(), from.begin(), from.end());
        }
    };
    flatten(unit_.bindings, &ScopeDraft::bindings, &Scope::bindings);
    flatten(unit_.selfAttributes, &ScopeDraft::selfAttributes, &Scope::selfAttributes);
    flatten(unit_.bases, &ScopeDraft::bases, &Scope::bases);
    flatten(unit_.returns, &ScopeDraft::returns, &Scope::returns);
    // Read pushes a return's statement with it: the returns' runs are theirs.
    flatten(unit_.returnOrders, &ScopeDraft::returnOrders, nullptr);
    flatten(unit_.parameters, &ScopeDraft::parameters, &Scope::parameters);
    std::vector<ScopeDraft>().swap(drafts_);
}

// After compact, as the names are texts of the pool: each scope's bindings
// sorted by name (stably, so each name's stay in source order), then one
// run of them per name.
void PythonFileReader::indexNames() {
    unit_.named.reserve(unit_.bindings.size());
    std::vector<Index> order;
    for (Scope& s : unit_.scopes) {
        const View<Binding> bindings = unit_.bindingsOf(s);
        order.resize(bindings.size());
        for (Index i = 0; i < static_cast<Index>(order.size()); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](Index a, Index b) { return unit_.str(bindings[a].name) < unit_.str(bindings[b].name); });
        s.names.first = static_cast<std::uint32_t>(unit_.names.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Text name = bindings[order[k]].name;
            if (k == 0 || unit_.str(name) != unit_.str(bindings[order[k - 1]].name))
                unit_.names.push_back({name, Run{static_cast<std::uint32_t>(unit_.named.size()), 0}});
            unit_.named.push_back(order[k]);
            ++unit_.names.back().bindings.count;
        }
        s.names.count = static_cast<std::uint32_t>(unit_.names.size()) - s.names.first;
    }
    unit_.names.shrink_to_fit();
}

void PythonFileReader::importStatement(TSNode n) {
    if (type(n) == T::FutureImport) return;
    if (type(n) == T::Import) {
        for (auto [c, f] : fieldChildren(n)) {
            if (f != g_.fName) continue;
            if (type(c) == T::AliasedImport) {
                // import a.b as c: c is a.b
                bindImport(std::string(source(field(c, g_.fAlias))), dotted(field(c, g_.fName)));
            } else {
                // import a.b: binds a
                const std::string path = dotted(c);
                bindImport(path.substr(0, path.find('.')), path.substr(0, path.find('.')));
            }
        }
        return;
    }
    std::string from;
    for (auto [c, f] : fieldChildren(n)) {
        if (f == g_.fModuleName) {
            from = type(c) == T::RelativeImport ? relative(c) : dotted(c);
            continue;
        }
        if (f != g_.fName) continue;
        std::string name, alias;
        if (type(c) == T::AliasedImport) {
            name = dotted(field(c, g_.fName));
            alias = std::string(source(field(c, g_.fAlias)));
        } else {
            name = dotted(c);
            alias = name;
        }
        bindImport(alias, from.empty() ? name : from + "." + name);
    }
}

void PythonFileReader::bindImport(std::string name, std::string path) {
    if (name.empty() || path.empty()) return;
    Binding b;
    b.name = keep(name);
    b.kind = BindingKind::Import;
    b.path = keep(path);
    bind(std::move(b));
}

std::string PythonFileReader::dotted(TSNode n) {
    if (ts_node_is_null(n)) return {};
    std::string out;
    for (TSNode c : children(n)) {
        if (!out.empty()) out += '.';
        out += source(c);
    }
    return out.empty() ? std::string(source(n)) : out;
}

// from ..a.b import x: the package of this file, up as many levels as
// there are dots less one, then a.b.
std::string PythonFileReader::relative(TSNode n) {
    std::string base = unit_.package;
    std::string rest;
    for (TSNode c : children(n)) {
        if (type(c) == T::ImportPrefix) {
            const std::size_t dots = source(c).size();
            for (std::size_t i = 1; i < dots; ++i) {
                const std::size_t cut = base.rfind('.');
                base = cut == std::string::npos ? std::string() : base.substr(0, cut);
            }
        } else {
            rest = dotted(c);
        }
    }
    if (rest.empty()) return base;
    return base.empty() ? rest : base + "." + rest;
}

// Decorators, default values and base classes are evaluated where the
// definition stands: their calls make one declaration statement there.
void PythonFileReader::decoratorCalls(const std::vector<TSNode>& decorators, std::vector<Index>& exprs) {
    for (TSNode d : decorators)
        for (TSNode c : children(d)) exprs.push_back(expr(c));
}

void PythonFileReader::flushDefinition(TSNode at, const std::vector<Index>& exprs, std::size_t callsBefore) {
    if (calls_ == callsBefore) return;
    const Index s = beginStatement(kDeclarationStatement, at);
    for (Index e : exprs) root(s, e);
}

void PythonFileReader::functionDefinition(TSNode n, const std::vector<TSNode>& decorators) {
    if (tooDeep(n)) return;
    const std::size_t callsBefore = calls_;
    std::vector<Index> outer;
    decoratorCalls(decorators, outer);
    // Parameters: defaults are evaluated outside, annotations name types.
    struct Param { std::string name; Index annotation = kNone; };
    std::vector<Param> params;
    TSNode ps = field(n, g_.fParameters);
    if (!ts_node_is_null(ps)) {
        for (TSNode p : children(ps)) {
            Param param;
            switch (type(p)) {
                case T::Identifier: param.name = std::string(source(p)); break;
                case T::TypedParameter: {
                    auto parts = children(p);
                    if (!parts.empty() && type(parts[0]) == T::Identifier) param.name = std::string(source(parts[0]));
                    param.annotation = expr(field(p, g_.fType));
                    break;
                }
                case T::DefaultParameter: case T::TypedDefaultParameter: {
                    TSNode name = field(p, g_.fName);
                    if (type(name) == T::Identifier) param.name = std::string(source(name));
                    TSNode ann = field(p, g_.fType);
                    if (!ts_node_is_null(ann)) param.annotation = expr(ann);
                    outer.push_back(expr(field(p, g_.fValue)));
                    break;
                }
                case T::ListSplatPattern: case T::DictSplatPattern: {
                    // *args, **kwargs: named, for a call that passes them on.
                    auto parts = children(p);
                    if (parts.empty() || type(parts[0]) != T::Identifier) continue;
                    param.name = (type(p) == T::ListSplatPattern ? "*" : "**") + std::string(source(parts[0]));
                    break;
                }
                default: continue;  // / and *: no parameter
            }
            params.push_back(std::move(param));
        }
    }
    Index returnAnnotation = kNone;
    TSNode rt = field(n, g_.fReturnType);
    if (!ts_node_is_null(rt)) returnAnnotation = expr(rt);
    flushDefinition(n, outer, callsBefore);

    const std::string name(source(field(n, g_.fName)));
    Scope fn;
    fn.kind = ScopeKind::Function;
    fn.name = name;
    fn.parent = scope_;
    fn.returnAnnotation = returnAnnotation;
    ScopeDraft lists;
    for (const Param& p : params) lists.parameters.push_back(keep(p.name));
    fn.opaque = !decorators.empty() && emptyBody(field(n, g_.fBody));
    for (TSNode d : decorators) {
        const std::string_view name = source(d);
        if (name == "@staticmethod" || name == "@classmethod" || name == "@property" || name.find(".setter") != name.npos)
            fn.opaque = false;
    }
    const Index id = addScope(std::move(fn), std::move(lists));
    Binding def;
    def.name = keep(name);
    def.kind = BindingKind::Def;
    def.scope = id;
    bind(std::move(def));

    const bool method = scope().kind == ScopeKind::Class;
    bool staticMethod = false;
    for (TSNode d : decorators) staticMethod = staticMethod || source(d) == "@staticmethod";
    const Index saved = scope_;
    const std::string savedSelf = selfName_;
    const Index savedClass = classOfSelf_;
    scope_ = id;
    FlowState outerFlow = std::move(flow_);
    flow_ = FlowState();
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].name.empty()) continue;
        Binding b;
        b.name = keep(std::string_view(params[i].name).substr(params[i].name.find_first_not_of('*')));
        if (i == 0 && method && !staticMethod && params[i].name[0] != '*') {
            b.kind = BindingKind::Self;
            b.scope = saved;
            selfName_ = params[i].name;
            classOfSelf_ = saved;
            unit_.scopes[id].selfParameter = true;
        } else {
            b.kind = BindingKind::Value;
            b.annotation = params[i].annotation;
            b.parameter = static_cast<std::int32_t>(i);
        }
        bind(std::move(b));
    }
    if (!method) {
        // A nested function's self is the enclosing method's; a plain
        // function has none.
        if (unit_.scopes[saved].kind != ScopeKind::Function) selfName_.clear();
    }
    ++depth_;
    body(field(n, g_.fBody));
    --depth_;
    scope_ = saved;
    selfName_ = savedSelf;
    classOfSelf_ = savedClass;
    flow_ = std::move(outerFlow);
}

// A body that does nothing: pass, ... or a docstring.
bool PythonFileReader::emptyBody(TSNode n) {
    if (ts_node_is_null(n)) return false;
    for (TSNode c : children(n)) {
        const std::string_view text = source(c);
        if (text == "pass" || text == "...") continue;
        if (type(c) == T::ExpressionStmt) {
            auto parts = children(c);
            if (parts.size() == 1 && (type(parts[0]) == T::String || source(parts[0]) == "...")) continue;
        }
        return false;
    }
    return true;
}

void PythonFileReader::classDefinition(TSNode n, const std::vector<TSNode>& decorators) {
    if (tooDeep(n)) return;
    const std::size_t callsBefore = calls_;
    std::vector<Index> outer;
    decoratorCalls(decorators, outer);
    std::vector<Index> bases;
    TSNode supers = field(n, g_.fSuperclasses);
    if (!ts_node_is_null(supers)) {
        for (TSNode c : children(supers)) {
            if (type(c) == T::KeywordArgument) continue;  // metaclass=...
            const Index e = expr(c);
            bases.push_back(e);
            outer.push_back(e);
        }
    }
    flushDefinition(n, outer, callsBefore);
    const std::string name(source(field(n, g_.fName)));
    Scope cls;
    cls.kind = ScopeKind::Class;
    cls.name = name;
    cls.parent = scope_;
    ScopeDraft lists;
    lists.bases = std::move(bases);
    const Index id = addScope(std::move(cls), std::move(lists));
    Binding b;
    b.name = keep(name);
    b.kind = BindingKind::Class;
    b.scope = id;
    bind(std::move(b));
    const Index saved = scope_;
    const std::string savedSelf = selfName_;
    scope_ = id;
    selfName_.clear();
    FlowState outerFlow = std::move(flow_);
    flow_ = FlowState();
    ++depth_;
    body(field(n, g_.fBody));
    --depth_;
    scope_ = saved;
    selfName_ = savedSelf;
    flow_ = std::move(outerFlow);
}

}  // namespace scanner::python
