#include "scanner/sqltext/TolerantTables.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

#include <tree_sitter/api.h>

#include "scanner/sqltext/DialectText.h"
#include "scanner/sqltext/SqlAccess.h"

extern "C" const TSLanguage* tree_sitter_sql(void);

namespace scanner {
namespace {

// Node types that are or may be part of a relation: an error node holding
// any of them may have lost a table, so the text is refused. An error node
// of punctuation, literals and other keywords (MySQL's LIMIT 10, 20 leaves
// ", 20") is tolerated.
constexpr const char* kRelationParts[] = {
    "relation",      "object_reference", "identifier",    "keyword_from",   "keyword_join",
    "keyword_into",  "keyword_update",   "keyword_table", "keyword_using",  "keyword_on",
    "keyword_where", "keyword_select",   "keyword_set",   "keyword_values",
};

// An error node right inside one of these stands where a relation is being
// named, so whatever it holds the relation is not intact.
constexpr const char* kRelationPlaces[] = {"from", "relation", "join", "object_reference", "insert", "update"};

// Inside a table's definition an error node (MySQL's CHARACTER SET utf8mb4,
// an inline INDEX) loses no relation unless it holds one of these.
constexpr const char* kDefinitionRelationParts[] = {
    "relation", "object_reference", "keyword_from", "keyword_join", "keyword_references", "keyword_select",
};

// The nodes that decide which of the two lists an error node is held to:
// the nearest of them above it.
constexpr const char* kDefinitions[] = {"create_table", "alter_table", "create_index"};
constexpr const char* kQueries[] = {"create_query", "subquery", "select", "from", "statement"};

// Words that begin or join a clause naming tables: an unquoted identifier
// spelled so means that the grammar read a clause as a name (MySQL's
// SELECT SQL_CALC_FOUND_ROWS * FROM t reads FROM as a column), and its
// relations are lost.
constexpr const char* kClauseWords[] = {"from", "join", "where", "into", "select", "update", "using"};

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};

// A parser for one text: the grammar's scanner keeps a dollar quote's tag
// from one parse to the next and loses it when reset, so no parser is kept.
std::unique_ptr<TSParser, ParserDeleter> newParser() {
    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    ts_parser_set_language(parser.get(), tree_sitter_sql());
    return parser;
}

// Deeper trees are refused rather than walked: the walk recurses, and no
// program's SQL nests a tenth as deep.
constexpr int kMaxNesting = 2000;

bool isType(TSNode node, const char* type) { return std::strcmp(ts_node_type(node), type) == 0; }

// A node's named children, found in one pass (ts_node_named_child counts
// from the first child on every call).
std::vector<TSNode> namedChildren(TSNode node) {
    std::vector<TSNode> children;
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_is_named(child)) children.push_back(child);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
    return children;
}

std::string where(TSNode node) {
    const TSPoint p = ts_node_start_point(node);
    return std::to_string(p.row + 1) + ":" + std::to_string(p.column + 1);
}

struct Reference {
    std::uint32_t start;
    SqlTable table;
    std::string alias;
};

class Walker {
public:
    explicit Walker(std::string_view sql) : sql_(sql) {}

    std::vector<Reference> references;
    std::string error;  // set once: the first broken part

    void walk(TSNode node, std::vector<std::string>& scope) {
        if (!error.empty()) return;
        if (depth_ >= kMaxNesting) {
            broken(node, "the text nests too deeply");
            return;
        }
        ++depth_;
        step(node, scope);
        --depth_;
    }

private:
    void step(TSNode node, std::vector<std::string>& scope) {
        if (isType(node, "ERROR")) {
            errorNode(node);
            return;
        }
        if (isType(node, "statement")) {
            statement(node, scope);
            return;
        }
        if (isType(node, "identifier")) {
            clauseAsName(node);
            return;
        }
        if (isType(node, "relation")) {
            relation(node, scope, Access::Read);
            return;
        }
        const char* type = ts_node_type(node);
        const std::vector<TSNode> children = namedChildren(node);
        const bool withQuery = hasChild(children, "create_query");
        bool referenced = false;  // after REFERENCES: a foreign key's table, which is read
        for (const TSNode child : children) {
            if (isType(child, "keyword_references")) {
                referenced = true;
            } else if (referenced && isType(child, "object_reference")) {
                table(child, scope, Access::Read, false);
                referenced = false;
            } else if (isType(child, "object_reference")) {
                // Elsewhere (a column's qualifier, a function's name) it is no table.
                const Access access = tolerantTargetAccess(type, withQuery);
                if (access != Access::Unknown) table(child, scope, access, true);
            } else if (isType(node, "update") && isType(child, "relation")) {
                relation(child, scope, Access::Write);
            } else {
                walk(child, scope);
            }
        }
    }

    static bool hasChild(const std::vector<TSNode>& children, const char* type) {
        for (const TSNode child : children)
            if (isType(child, type)) return true;
        return false;
    }

    std::string text(TSNode node) const {
        const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
        return std::string(sql_.substr(start, end - start));
    }

    // An identifier as the database reads it: quoted ones lose their quotes
    // and keep their case, the others fold to lower case.
    std::string identifier(TSNode node) const {
        std::string written = text(node);
        std::replace(written.begin(), written.end(), kDollarInName, '$');
        if (written.size() >= 2 && (written[0] == '"' || written[0] == '`') && written.back() == written[0]) {
            const char quote = written[0];
            std::string out;
            for (std::size_t i = 1; i + 1 < written.size(); ++i) {
                out.push_back(written[i]);
                if (written[i] == quote && written[i + 1] == quote) ++i;
            }
            return out;
        }
        for (char& c : written) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return written;
    }

    // "database.schema.name" of an object_reference, as written.
    std::string qualifiedName(TSNode reference) {
        std::string name;
        for (const char* field : {"database", "schema", "name"}) {
            const TSNode part = ts_node_child_by_field_name(reference, field, static_cast<std::uint32_t>(std::strlen(field)));
            if (ts_node_is_null(part)) continue;
            clauseAsName(part);
            if (!name.empty()) name += ".";
            name += identifier(part);
        }
        return name;
    }

    void clauseAsName(TSNode identifier) {
        const std::string name = text(identifier);
        for (const char* word : kClauseWords)
            if (name.size() == std::strlen(word) && strncasecmp(name.c_str(), word, name.size()) == 0)
                broken(identifier, "a clause was read as a name");
    }

    void broken(TSNode node, const char* what) {
        if (error.empty()) error = std::string(what) + " at " + where(node);
    }

    static bool isDefinition(TSNode node) {
        for (const char* type : kDefinitions)
            if (isType(node, type)) return true;
        return false;
    }

    static bool inDefinition(TSNode node) {
        // The table options at the end of a definition may fall outside it (ENGINE=InnoDB CHARACTER SET x).
        const TSNode before = ts_node_prev_named_sibling(node);
        if (!ts_node_is_null(before) && isType(before, "statement") && ts_node_named_child_count(before) > 0 &&
            isDefinition(ts_node_named_child(before, ts_node_named_child_count(before) - 1))) {
            return true;
        }
        for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
            if (isDefinition(up)) return true;
            for (const char* type : kQueries)
                if (isType(up, type)) return false;
        }
        return false;
    }

    // An error that starts with a dot or a hole glued to the name before it
    // (DROP TABLE temp., FROM search_?) is that name cut short or built at
    // run time: the grammar keeps the part before it as if it were the whole.
    bool continuesName(TSNode node) const {
        const std::uint32_t start = ts_node_start_byte(node);
        if (start == 0 || start >= sql_.size() || (sql_[start] != '.' && sql_[start] != '?')) return false;
        const char before = sql_[start - 1];
        return std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '"' || before == '`';
    }

    void errorNode(TSNode node) {
        if (continuesName(node)) {
            broken(node, "a name does not parse");
            return;
        }
        const TSNode parent = ts_node_parent(node);
        for (const char* place : kRelationPlaces) {
            if (!ts_node_is_null(parent) && isType(parent, place)) {
                broken(node, "a part that names tables does not parse");
                return;
            }
        }
        const bool definition = inDefinition(node);
        // Depth-first search for a part that names or introduces a relation.
        TSTreeCursor cursor = ts_tree_cursor_new(node);
        bool lost = false;
        for (bool more = true; more && !lost;) {
            const TSNode current = ts_tree_cursor_current_node(&cursor);
            if (definition) {
                for (const char* part : kDefinitionRelationParts) lost = lost || isType(current, part);
            } else {
                for (const char* part : kRelationParts) lost = lost || isType(current, part);
            }
            if (ts_tree_cursor_goto_first_child(&cursor)) continue;
            while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
                if (!ts_tree_cursor_goto_parent(&cursor) || ts_node_eq(ts_tree_cursor_current_node(&cursor), node)) {
                    more = false;
                    break;
                }
            }
        }
        ts_tree_cursor_delete(&cursor);
        if (lost) broken(node, "a part that names tables does not parse");
    }

    // A table reference; `target`: the statement's own target, which is a
    // table even where a CTE of its name is in scope.
    // `resolve`: the target of UPDATE, DELETE or MERGE, which writes the
    // table that a CTE of its name reads (SQL Server's updatable CTEs).
    void table(TSNode reference, const std::vector<std::string>& scope, Access access, bool target,
               std::string alias = {}, bool resolve = false) {
        if (ts_node_has_error(reference)) {
            broken(reference, "a table name does not parse");
            return;
        }
        std::string name = qualifiedName(reference);
        if (name.empty()) return;
        if (!target && std::find(scope.begin(), scope.end(), name) != scope.end()) {
            if (capture_ != nullptr && capture_->empty()) *capture_ = baseOf(name);
            return;
        }
        if (resolve) name = baseOf(name);
        if (capture_ != nullptr && capture_->empty()) *capture_ = name;
        references.push_back({ts_node_start_byte(reference), SqlTable{std::move(name), access}, std::move(alias)});
    }

    std::string baseOf(const std::string& name) const {
        for (auto it = bases_.rbegin(); it != bases_.rend(); ++it)
            if (it->first == name && !it->second.empty()) return it->second;
        return name;
    }

    void relation(TSNode node, std::vector<std::string>& scope, Access access) {
        const TSNode alias = ts_node_child_by_field_name(node, "alias", 5);
        for (const TSNode child : namedChildren(node)) {
            if (isType(child, "object_reference")) {
                table(child, scope, access, access == Access::Write, ts_node_is_null(alias) ? "" : identifier(alias),
                      access == Access::Write);
            } else {
                walk(child, scope);
            }
        }
    }

    // A statement's CTEs are seen by the ones after them and by its body
    // (all of them by all, with RECURSIVE); the scope ends with the statement.
    void statement(TSNode node, std::vector<std::string>& scope) {
        const std::size_t outer = scope.size();
        const std::size_t outerBases = bases_.size();
        const std::vector<TSNode> children = namedChildren(node);
        const bool recursive = hasChild(children, "keyword_recursive");
        auto cteName = [&](TSNode cte) {
            const TSNode name = ts_node_named_child(cte, 0);
            return isType(name, "identifier") ? identifier(name) : std::string();
        };
        if (recursive) {
            for (const TSNode child : children)
                if (isType(child, "cte")) scope.push_back(cteName(child));
        }
        const bool merge = hasChild(children, "keyword_merge");
        bool deleting = false;       // DELETE ... FROM t: t is written
        bool into = false;           // SELECT ... INTO t: t is written
        Access next = Access::Read;  // of a reference directly in the statement
        for (const TSNode child : children) {
            if (isType(child, "cte")) {
                const std::vector<TSNode> parts = namedChildren(child);
                std::string base;
                std::string* capture = capture_;
                capture_ = &base;
                for (std::size_t j = 1; j < parts.size(); ++j) walk(parts[j], scope);
                capture_ = capture;
                bases_.emplace_back(cteName(child), std::move(base));
                if (!recursive) scope.push_back(cteName(child));
            } else if (isType(child, "delete")) {
                deleting = true;
            } else if (isType(child, "keyword_merge") || isType(child, "keyword_truncate")) {
                next = Access::Write;
            } else if (isType(child, "keyword_using")) {
                next = Access::Read;
            } else if (isType(child, "keyword_into")) {
                into = true;
            } else if (isType(child, "object_reference")) {
                table(child, scope, next, next == Access::Write, {}, merge && next == Access::Write);
                if (merge) next = Access::Read;
            } else if (into && isType(child, "select_expression")) {
                intoTarget(child, scope);
                into = false;
            } else if (deleting && isType(child, "from")) {
                for (const TSNode part : namedChildren(child)) {
                    if (isType(part, "object_reference")) {
                        table(part, scope, Access::Write, true, {}, true);
                    } else {
                        walk(part, scope);
                    }
                }
            } else {
                walk(child, scope);
            }
        }
        scope.resize(outer);
        bases_.resize(outerBases);
    }

    // SELECT ... INTO t: the grammar reads t as a column.
    void intoTarget(TSNode expression, const std::vector<std::string>& scope) {
        const TSNode term = ts_node_named_child(expression, 0);
        const TSNode field = ts_node_is_null(term) ? term : ts_node_child_by_field_name(term, "value", 5);
        if (ts_node_is_null(field)) return;
        // A quoted name there reads as a string literal to the grammar.
        if (isType(field, "literal") && text(field).size() > 2 && text(field)[0] == '"') {
            references.push_back({ts_node_start_byte(field), SqlTable{identifier(field), Access::Write}, {}});
            return;
        }
        if (!isType(field, "field")) return;
        std::string name;
        for (const TSNode part : namedChildren(field))
            if (isType(part, "object_reference")) name = qualifiedName(part) + ".";
        const TSNode last = ts_node_child_by_field_name(field, "name", 4);
        if (ts_node_is_null(last)) return;
        name += identifier(last);
        if (std::find(scope.begin(), scope.end(), name) != scope.end()) return;
        references.push_back({ts_node_start_byte(field), SqlTable{std::move(name), Access::Write}, {}});
    }

    std::string_view sql_;
    int depth_ = 0;
    // Each CTE in scope with the table that its body reads first ("" for none).
    std::vector<std::pair<std::string, std::string>> bases_;
    std::string* capture_ = nullptr;  // receives the first table read while a CTE's body is walked
};

}  // namespace

bool tolerantTables(std::string_view sql, std::vector<SqlTable>& tables, std::string& error) {
    const DialectText text = normaliseDialects(sql);
    const auto parser = newParser();
    constexpr std::uint64_t kBytesPerMiB = 1u << 20, kMicrosPerMilli = 1000;
    const std::uint64_t millis = std::max<std::uint64_t>(
        kTolerantMinMillis, (text.text.size() * std::uint64_t{kTolerantMillisPerMiB} + kBytesPerMiB - 1) / kBytesPerMiB);
    ts_parser_set_timeout_micros(parser.get(), millis * kMicrosPerMilli);
    const std::unique_ptr<TSTree, TreeDeleter> tree(
        ts_parser_parse_string(parser.get(), nullptr, text.text.data(), static_cast<std::uint32_t>(text.text.size())));
    if (!tree) {
        error = "the tolerant grammar ran past its " + std::to_string(millis) + " ms";
        return false;
    }
    const TSNode root = ts_tree_root_node(tree.get());
    bool statements = false;
    for (const TSNode child : namedChildren(root)) statements = statements || isType(child, "statement");
    if (!statements) {
        error = "no statement found";
        return false;
    }
    Walker walker(text.text);
    std::vector<std::string> scope;
    walker.walk(root, scope);
    if (!walker.error.empty()) {
        error = walker.error;
        return false;
    }
    std::stable_sort(walker.references.begin(), walker.references.end(),
                     [](const Reference& a, const Reference& b) { return a.start < b.start; });
    for (Reference& r : walker.references) {
        const auto deleted = [&](const std::string& name) {
            return !name.empty() && std::find(text.deleted.begin(), text.deleted.end(), name) != text.deleted.end();
        };
        if (deleted(r.table.name) || deleted(r.alias)) r.table.access = Access::Write;
        tables.push_back(std::move(r.table));
    }
    return true;
}

}  // namespace scanner
