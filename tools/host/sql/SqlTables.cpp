#include "tools/host/sql/SqlTables.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>
#include <pg_query.h>

namespace host {
namespace {

using nlohmann::json;

struct Reference {
    long long location;
    std::string name;
};

// The names of the common table expressions visible at a point of the walk,
// innermost last; a name seen more than once shadows nothing that matters here.
using CteScope = std::vector<std::string>;

bool inScope(const CteScope& scope, const std::string& name) {
    return std::find(scope.begin(), scope.end(), name) != scope.end();
}

// A RangeVar comes wrapped ({"RangeVar": {...}}) where the grammar allows any
// node and bare where the field is typed (an INSERT's "relation"); relname
// with relpersistence marks it in both shapes, and no other parse node has both.
bool isRangeVar(const json& object) {
    const auto name = object.find("relname");
    return name != object.end() && name->is_string() && object.contains("relpersistence");
}

class Walker {
public:
    std::vector<Reference> references;

    void walk(const json& value, CteScope& scope) {
        if (value.is_array()) {
            for (const json& item : value) walk(item, scope);
            return;
        }
        if (!value.is_object()) return;
        if (isRangeVar(value)) {
            rangeVar(value, scope);
            return;
        }
        const auto with = value.find("withClause");
        if (with != value.end() && with->is_object()) {
            withStatement(value, *with, scope);
            return;
        }
        members(value, scope, nullptr);
    }

private:
    void rangeVar(const json& var, const CteScope& scope) {
        const std::string relname = var["relname"].get<std::string>();
        const std::string schema = var.value("schemaname", std::string());
        const std::string catalog = var.value("catalogname", std::string());
        if (schema.empty() && catalog.empty() && inScope(scope, relname)) return;
        std::string name;
        if (!catalog.empty()) name += catalog + ".";
        if (!schema.empty()) name += schema + ".";
        name += relname;
        references.push_back({var.value("location", 0LL), std::move(name)});
    }

    // Every member but `skip`. The target of INSERT, UPDATE, DELETE and MERGE
    // (and of DDL) sits in "relation" and is always a real table, even when a
    // CTE of the same name is in scope, so it is read with no CTEs visible.
    void members(const json& object, CteScope& scope, const char* skip) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (skip != nullptr && it.key() == skip) continue;
            if (it.key() == "relation") {
                CteScope none;
                walk(it.value(), none);
            } else {
                walk(it.value(), scope);
            }
        }
    }

    // A plain WITH shows each CTE to the ones after it and to the statement's
    // body; WITH RECURSIVE shows every CTE of the list to all of them, its own
    // body included. A CTE's body thus reads a real table of its own name.
    void withStatement(const json& statement, const json& with, CteScope& scope) {
        const std::size_t outer = scope.size();
        const bool recursive = with.value("recursive", false);
        std::vector<const json*> ctes;
        if (const auto list = with.find("ctes"); list != with.end() && list->is_array()) {
            for (const json& item : *list) {
                const auto cte = item.find("CommonTableExpr");
                if (cte != item.end()) ctes.push_back(&*cte);
            }
        }
        auto nameOf = [](const json* cte) { return cte->value("ctename", std::string()); };
        if (recursive) {
            for (const json* cte : ctes) scope.push_back(nameOf(cte));
            for (const json* cte : ctes) walk(*cte, scope);
        } else {
            for (const json* cte : ctes) {
                walk(*cte, scope);
                scope.push_back(nameOf(cte));
            }
        }
        members(statement, scope, "withClause");
        scope.resize(outer);
    }
};

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string numberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int next = 0;
    auto parameter = [&] { out += "$" + std::to_string(++next); };
    std::size_t i = 0;
    // Copies up to and including the first occurrence of `end` at or after `from`, or to the text's end.
    auto copyThrough = [&](std::size_t from, std::string_view end) {
        const std::size_t stop = sql.find(end, from);
        const std::size_t last = stop == std::string_view::npos ? sql.size() : stop + end.size();
        out.append(sql.substr(i, last - i));
        i = last;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        const char after = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (c == '\'' || c == '"') {
            // A doubled quote inside is two quoted runs back to back, which copies the same.
            copyThrough(i + 1, std::string_view(&sql[i], 1));
        } else if (c == '-' && after == '-') {
            copyThrough(i, "\n");
        } else if (c == '/' && after == '*') {
            copyThrough(i + 2, "*/");
        } else if (c == '$' && (after == '$' || isNameStart(after))) {
            std::size_t tagEnd = i + 1;
            while (tagEnd < sql.size() && isNameChar(sql[tagEnd])) ++tagEnd;
            if (tagEnd < sql.size() && sql[tagEnd] == '$') {
                const std::string_view tag = sql.substr(i, tagEnd - i + 1);
                copyThrough(tagEnd + 1, tag);
            } else {
                out.push_back(c);
                ++i;
            }
        } else if (c == '?') {
            parameter();
            ++i;
        } else if (c == ':' && after == ':') {
            out += "::";
            i += 2;
        } else if (c == ':' && isNameStart(after)) {
            i += 1;
            while (i < sql.size() && isNameChar(sql[i])) ++i;
            parameter();
        } else if (c == '%' && after == 's') {
            parameter();
            i += 2;
        } else if (c == '%' && after == '(') {
            const std::size_t close = sql.find(")s", i);
            if (close == std::string_view::npos) {
                out.push_back(c);
                ++i;
            } else {
                parameter();
                i = close + 2;
            }
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

std::optional<std::vector<std::string>> sqlTables(std::string_view sql, std::string* error) {
    const std::string text = numberPlaceholders(sql);
    PgQueryParseResult result = pg_query_parse(text.c_str());
    std::optional<std::vector<std::string>> tables;
    if (result.error != nullptr) {
        if (error != nullptr) *error = result.error->message;
    } else {
        // The parse tree is the library's own output, so it is well-formed JSON.
        const json tree = json::parse(result.parse_tree);
        Walker walker;
        for (const json& statement : tree.value("stmts", json::array())) {
            CteScope scope;
            walker.walk(statement, scope);
        }
        std::stable_sort(walker.references.begin(), walker.references.end(),
                         [](const Reference& a, const Reference& b) { return a.location < b.location; });
        tables.emplace();
        for (Reference& r : walker.references) tables->push_back(std::move(r.name));
    }
    pg_query_free_parse_result(result);
    return tables;
}

}  // namespace host
