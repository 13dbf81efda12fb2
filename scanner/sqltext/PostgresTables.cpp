#include "scanner/sqltext/PostgresTables.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>
#include <pg_query.h>

#include "scanner/sqltext/SqlAccess.h"

namespace scanner {
namespace {

using nlohmann::json;

// The members of libpg_query's JSON that the walk reads; every other scalar,
// and every object or array left empty without them, is dropped as it streams
// by. A long IN list thus costs nothing, whatever the size of its JSON.
constexpr const char* kKeptMembers[] = {
    "relname", "schemaname", "catalogname", "relpersistence",  // a RangeVar
    "location",                                                // of a RangeVar only
    "ctename", "recursive",                                    // common table expressions
    "is_from",                                                 // COPY FROM or TO
    "objtype",                                                 // CREATE TABLE or MATERIALIZED VIEW AS
    "removeType",                                              // what DROP drops
    "renameType",                                              // what ALTER ... RENAME renames
    "stmt_location",
};
// DROP names its objects as lists of strings, which are kept inside it only.
constexpr const char* kDropStatement = "DropStmt";
constexpr const char* kDropName = "sval";

bool kept(const std::string& key, bool inDrop) {
    if (inDrop && key == kDropName) return true;
    for (const char* k : kKeptMembers)
        if (key == k) return true;
    return false;
}

// Builds the pruned tree from nlohmann's SAX events.
class PrunedTree final : public nlohmann::json_sax<json> {
public:
    json root;

    bool null() override { return true; }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override { return scalar(std::move(value)); }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Frame {
        json value;
        std::string key;  // its member name in the parent object
    };

    template <typename T>
    bool scalar(T&& value) {
        if (!frames_.empty() && frames_.back().value.is_object() && kept(key_, drops_ > 0))
            frames_.back().value[key_] = std::forward<T>(value);
        return true;
    }
    bool open(json value) {
        const bool inObject = !frames_.empty() && frames_.back().value.is_object();
        frames_.push_back(Frame{std::move(value), inObject ? key_ : std::string()});
        if (frames_.back().key == kDropStatement) ++drops_;
        return true;
    }
    bool close() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.key == kDropStatement) --drops_;
        json& value = frame.value;
        if (value.is_object() && value.contains("location") && !value.contains("relname")) value.erase("location");
        if (frames_.empty()) {
            root = std::move(value);
        } else if (!value.empty()) {
            json& parent = frames_.back().value;
            if (parent.is_object()) {
                parent[frame.key] = std::move(value);
            } else {
                parent.push_back(std::move(value));
            }
        }
        return true;
    }

    std::vector<Frame> frames_;
    std::string key_;
    int drops_ = 0;
};

struct Reference {
    long long location;
    SqlTable table;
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

bool isNodeName(const std::string& key) { return !key.empty() && key[0] >= 'A' && key[0] <= 'Z'; }

bool endsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The members of a statement that hold its target.
bool isTargetMember(const std::string& key) {
    return key == "relation" || key == "relations" || key == "view" || key == "intoClause" || key == "into";
}

// What DROP drops that is a table to its users.
bool dropsTables(const json& drop) {
    const std::string type = drop.value("removeType", std::string());
    return type == "OBJECT_TABLE" || type == "OBJECT_VIEW" || type == "OBJECT_MATVIEW" ||
           type == "OBJECT_FOREIGN_TABLE";
}

// Statements whose relation is a sequence or an index, never a table.
bool namesNoTable(const std::string& statement, const json& node) {
    if (statement == "CreateSeqStmt" || statement == "AlterSeqStmt") return true;
    const auto isNoTable = [](const std::string& type) { return type == "OBJECT_SEQUENCE" || type == "OBJECT_INDEX"; };
    if (statement == "GrantStmt") return node.value("objtype", std::string()) != "OBJECT_TABLE";
    if (statement == "AlterTableStmt") return isNoTable(node.value("objtype", std::string()));
    if (statement == "RenameStmt") return isNoTable(node.value("renameType", std::string()));
    return false;
}

class Walker {
public:
    std::vector<Reference> references;
    long long statementLocation = 0;

private:
    // Each CTE in scope with the table that its body reads first ("" for none).
    std::vector<std::pair<std::string, std::string>> bases_;
    std::string* capture_ = nullptr;  // receives the first table read while a CTE's body is walked
    bool resolveTarget_ = false;      // walking the target of UPDATE, DELETE or MERGE

public:

    // `access`: what a RangeVar met here, before any other node, is to its statement.
    void walk(const json& value, CteScope& scope, const std::string& statement, Access access) {
        if (value.is_array()) {
            for (const json& item : value) walk(item, scope, statement, access);
            return;
        }
        if (!value.is_object()) return;
        if (isRangeVar(value)) {
            rangeVar(value, scope, access);
            return;
        }
        const auto with = value.find("withClause");
        if (with != value.end() && with->is_object()) {
            withStatement(value, *with, scope, statement);
            return;
        }
        members(value, scope, statement, access, nullptr);
    }

private:
    void rangeVar(const json& var, const CteScope& scope, Access access) {
        const std::string relname = var["relname"].get<std::string>();
        const std::string schema = var.value("schemaname", std::string());
        const std::string catalog = var.value("catalogname", std::string());
        const bool bare = schema.empty() && catalog.empty();
        if (bare && inScope(scope, relname)) {
            if (capture_ != nullptr && capture_->empty()) *capture_ = baseOf(relname);
            return;
        }
        std::string name;
        if (!catalog.empty()) name += catalog + ".";
        if (!schema.empty()) name += schema + ".";
        name += relname;
        if (bare && resolveTarget_) name = baseOf(name);
        if (capture_ != nullptr && capture_->empty()) *capture_ = name;
        references.push_back({var.value("location", 0LL), SqlTable{std::move(name), access}});
    }

    // The table that a CTE of this name reads first, or the name itself.
    std::string baseOf(const std::string& name) const {
        for (auto it = bases_.rbegin(); it != bases_.rend(); ++it)
            if (it->first == name && !it->second.empty()) return it->second;
        return name;
    }

    void dropped(const json& drop) {
        const auto objects = drop.find("objects");
        if (objects == drop.end() || !objects->is_array()) return;
        for (const json& object : *objects) {
            std::string name;
            for (const json& part : object.value("List", json::object()).value("items", json::array())) {
                const std::string sval = part.value("String", json::object()).value(kDropName, std::string());
                name += (name.empty() ? "" : ".") + sval;
            }
            if (!name.empty()) references.push_back({statementLocation, SqlTable{std::move(name), Access::Ddl}});
        }
    }

    // Every member but `skip`. The target of INSERT, UPDATE, DELETE and MERGE
    // (and of DDL) sits in "relation" and is always a real table, even when a
    // CTE of the same name is in scope, so it is read with no CTEs visible.
    void members(const json& object, CteScope& scope, const std::string& statement, Access access,
                 const char* skip) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string& key = it.key();
            if (skip != nullptr && key == skip) continue;
            if (endsWith(key, "Stmt") && it->is_object()) {
                if (namesNoTable(key, *it)) continue;
                if (key == kDropStatement && dropsTables(*it)) dropped(*it);
                walk(*it, scope, key, Access::Read);
                continue;
            }
            // A node of another kind has no target of its own; a RangeVar's
            // wrapper and an INTO clause's "rel" pass the target on.
            const std::string& inner = isNodeName(key) && key != "RangeVar" ? std::string() : statement;
            Access memberAccess = Access::Read;
            if (isTargetMember(key) && !statement.empty()) {
                memberAccess = postgresTargetAccess(statement, object.value("is_from", false),
                                                    object.value("objtype", std::string()) == "OBJECT_MATVIEW");
            } else if (key == "rel" || key == "RangeVar") {
                memberAccess = access;
            }
            if (key == "relation") {
                // UPDATE, DELETE and MERGE of a CTE (SQL Server's) write the table it reads.
                const bool resolve = statement == "UpdateStmt" || statement == "DeleteStmt" || statement == "MergeStmt";
                std::string* capture = capture_;
                capture_ = nullptr;
                resolveTarget_ = resolve;
                CteScope none;
                walk(*it, none, inner, memberAccess);
                resolveTarget_ = false;
                capture_ = capture;
            } else {
                walk(*it, scope, inner, memberAccess);
            }
        }
    }

    // A plain WITH shows each CTE to the ones after it and to the statement's
    // body; WITH RECURSIVE shows every CTE of the list to all of them, its own
    // body included. A CTE's body thus reads a real table of its own name.
    void withStatement(const json& statement, const json& with, CteScope& scope, const std::string& name) {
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
        const std::string none;
        const std::size_t outerBases = bases_.size();
        auto body = [&](const json* cte) {
            std::string base;
            std::string* capture = capture_;
            capture_ = &base;
            walk(*cte, scope, none, Access::Read);
            capture_ = capture;
            bases_.emplace_back(nameOf(cte), std::move(base));
        };
        if (recursive) {
            for (const json* cte : ctes) scope.push_back(nameOf(cte));
            for (const json* cte : ctes) body(cte);
        } else {
            for (const json* cte : ctes) {
                body(cte);
                scope.push_back(nameOf(cte));
            }
        }
        members(statement, scope, name, Access::Read, "withClause");
        scope.resize(outer);
        bases_.resize(outerBases);
    }
};

}  // namespace

bool postgresTables(const std::string& sql, std::vector<SqlTable>& tables, std::string& error) {
    PgQueryParseResult result = pg_query_parse(sql.c_str());
    if (result.error != nullptr) {
        error = result.error->message;
        pg_query_free_parse_result(result);
        return false;
    }
    // The library writes the text's bytes into its JSON as they are, so a
    // text that is not UTF-8 gives JSON that no reader takes: the tolerant
    // grammar, which reads bytes, is asked instead.
    PrunedTree tree;
    const bool read = json::sax_parse(result.parse_tree, result.parse_tree + std::strlen(result.parse_tree), &tree);
    pg_query_free_parse_result(result);
    if (!read) {
        error = "the text is not UTF-8";
        return false;
    }

    Walker walker;
    const std::string none;
    for (const json& statement : tree.root.value("stmts", json::array())) {
        walker.statementLocation = statement.value("stmt_location", 0LL);
        CteScope scope;
        walker.walk(statement, scope, none, Access::Read);
    }
    std::stable_sort(walker.references.begin(), walker.references.end(),
                     [](const Reference& a, const Reference& b) { return a.location < b.location; });
    for (Reference& r : walker.references) tables.push_back(std::move(r.table));
    return true;
}

}  // namespace scanner
