#include "scanner/sqltext/KnownForms.h"

#include "scanner/sqltext/SqlLexer.h"

namespace scanner {
namespace {

using sqllex::is;
using sqllex::isPunct;
using sqllex::Kind;
using sqllex::Token;

// First words of statements that name no table, in any dialect.
constexpr std::string_view kNoTableWords[] = {
    "USE",    "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "GO",    "DELIMITER", "UNLOCK", "FLUSH",
    "ATTACH", "DETACH", "PRINT",    "CHECKPOINT", "RESET",  "SHUTDOWN",
};

// What CREATE, ALTER and DROP make that is no table.
constexpr std::string_view kNoTableObjects[] = {
    "DATABASE", "SCHEMA", "USER", "ROLE", "LOGIN", "SEQUENCE", "TYPE", "DOMAIN", "EXTENSION", "TABLESPACE",
    "FUNCTION", "PROCEDURE", "PROC", "TRIGGER", "PACKAGE", "EVENT", "SESSION", "SYSTEM", "LANGUAGE", "COLLATION",
};

// What GRANT and REVOKE grant on that is no table.
constexpr std::string_view kNoTableGrantObjects[] = {
    "SEQUENCE", "FUNCTION", "PROCEDURE", "ROUTINE", "SCHEMA", "DATABASE", "TYPE",   "DOMAIN",
    "LANGUAGE", "TABLESPACE", "FOREIGN", "LARGE",   "PACKAGE", "ALL",     "SERVER", "ROLE",
};

// SQLite's pragmas whose argument is a table.
constexpr std::string_view kTablePragmas[] = {"table_info", "table_xinfo", "foreign_key_list", "index_list",
                                              "foreign_key_check"};

// A transaction's BEGIN in the dialects' forms, as against a block's.
constexpr std::string_view kTransactionWords[] = {"TRAN", "TRANSACTION", "WORK", "DEFERRED", "IMMEDIATE",
                                                  "EXCLUSIVE", "DISTRIBUTED"};

template <std::size_t N>
bool isOneOf(const Token& t, const std::string_view (&words)[N]) {
    for (std::string_view w : words)
        if (is(t, w)) return true;
    return false;
}

class Words {
public:
    explicit Words(std::string_view sql) {
        for (const Token& t : sqllex::lex(sql))
            if (t.kind != Kind::Space && !isPunct(t, ';')) tokens_.push_back(t);
    }
    const Token& operator[](std::size_t i) const {
        static const Token kEnd{Kind::Space, {}, 0};
        return i < tokens_.size() ? tokens_[i] : kEnd;
    }
    std::size_t size() const { return tokens_.size(); }

    // The text from token `i` to the end.
    std::string from(std::size_t i, std::string_view sql) const {
        return i < tokens_.size() ? std::string(sql.substr(tokens_[i].offset)) : std::string();
    }
    // The index of the first token at depth 0 from `i` that `match` accepts, or size().
    template <typename Match>
    std::size_t find(std::size_t i, Match match) const {
        for (int depth = 0; i < tokens_.size(); ++i) {
            if (depth == 0 && match(tokens_[i])) return i;
            if (isPunct(tokens_[i], '(')) ++depth;
            if (isPunct(tokens_[i], ')')) --depth;
        }
        return tokens_.size();
    }
    bool hasWord(std::string_view word) const {
        for (const Token& t : tokens_)
            if (is(t, word)) return true;
        return false;
    }

    // A table's name from token `i` on: parts joined by '.', quotes gone;
    // `*next` is the index past it. "" where no name stands.
    std::string name(std::size_t i, std::size_t* next) const {
        std::string out;
        while (i < size() && ((*this)[i].kind == Kind::Word || (*this)[i].kind == Kind::Name ||
                              (*this)[i].kind == Kind::Bracket || isPunct((*this)[i], '*'))) {
            if (isPunct((*this)[i], '*')) out.clear();  // db.* and *: every table, none named
            out += (out.empty() ? "" : ".") + sqllex::nameOf((*this)[i]);
            if (isPunct((*this)[i], '*')) out = "*";
            ++i;
            if (!isPunct((*this)[i], '.')) break;
            ++i;
        }
        *next = i;
        return out.find('*') == std::string::npos ? out : std::string();
    }

private:
    std::vector<Token> tokens_;
};

// The right side of the first '=' (or ':='), as a query: SET @n = (SELECT ...).
std::string rightSideQuery(const Words& w, std::string_view sql) {
    if (!w.hasWord("SELECT")) return {};
    const std::size_t eq = w.find(0, [](const Token& t) { return isPunct(t, '='); });
    return eq < w.size() ? "SELECT " + w.from(eq + 1, sql) : std::string();
}

std::optional<KnownForm> grant(const Words& w) {
    std::size_t on = w.find(1, [](const Token& t) { return is(t, "ON"); });
    KnownForm form;
    if (on >= w.size()) return form;  // a role granted to a user
    std::size_t i = on + 1;
    if (isOneOf(w[i], kNoTableGrantObjects)) return form;
    if (is(w[i], "TABLE")) ++i;
    if (is(w[i], "OBJECT") && isPunct(w[i + 1], ':') && isPunct(w[i + 2], ':')) i += 3;  // SQL Server's OBJECT::t
    if (isPunct(w[i + 1], ':') && isPunct(w[i + 2], ':')) return form;                    // SCHEMA::s and the like
    while (i < w.size()) {
        std::size_t next = i;
        std::string name = w.name(i, &next);
        if (next == i) break;
        if (!name.empty()) form.tables.push_back(SqlTable{std::move(name), Access::Read});
        if (!isPunct(w[next], ',')) break;
        i = next + 1;
    }
    return form;
}

std::optional<KnownForm> pragma(const Words& w) {
    KnownForm form;
    std::size_t at = 1;
    if (isPunct(w[2], '.')) at = 3;  // PRAGMA schema.name
    bool table = false;
    for (std::string_view p : kTablePragmas) table = table || is(w[at], p);
    if (table && isPunct(w[at + 1], '(')) {
        std::size_t next = 0;
        std::string name = w.name(at + 2, &next);
        if (!name.empty()) form.tables.push_back(SqlTable{std::move(name), Access::Read});
    }
    return form;
}

std::optional<KnownForm> show(const Words& w) {
    KnownForm form;
    // SHOW CREATE TABLE t, SHOW COLUMNS FROM t [FROM db], SHOW INDEX IN t
    std::size_t at = w.size();
    if (is(w[1], "CREATE") && (is(w[2], "TABLE") || is(w[2], "VIEW"))) {
        at = 3;
    } else if (!is(w[1], "TABLES") && !is(w[2], "TABLES")) {
        at = w.find(1, [](const Token& t) { return is(t, "FROM") || is(t, "IN"); }) + 1;
    }
    if (at < w.size()) {
        std::size_t next = 0;
        std::string name = w.name(at, &next);
        if (!name.empty() && (is(w[next], "FROM") || is(w[next], "IN"))) {
            std::size_t after = 0;
            const std::string database = w.name(next + 1, &after);
            if (!database.empty()) name = database + "." + name;
        }
        if (!name.empty()) form.tables.push_back(SqlTable{std::move(name), Access::Read});
    }
    return form;
}

std::optional<KnownForm> declare(const Words& w, std::string_view sql) {
    KnownForm form;
    // DECLARE c [options] CURSOR FOR query; DECLARE @x INT = (SELECT ...)
    const std::size_t cursor = w.find(1, [](const Token& t) { return is(t, "CURSOR"); });
    if (cursor < w.size()) {
        const std::size_t query = w.find(cursor, [](const Token& t) { return is(t, "FOR") || is(t, "IS"); });
        if (query < w.size()) form.query = w.from(query + 1, sql);
        return form;
    }
    form.query = rightSideQuery(w, sql);
    return form;
}

// The names of a list from token `i`: a, b [alias] [READ|WRITE ...], ...
std::vector<SqlTable> nameList(const Words& w, std::size_t i, Access access) {
    std::vector<SqlTable> out;
    while (i < w.size()) {
        std::size_t next = i;
        std::string name = w.name(i, &next);
        if (next == i) break;
        if (!name.empty()) out.push_back(SqlTable{std::move(name), access});
        i = w.find(next, [](const Token& t) { return isPunct(t, ','); });
        if (i >= w.size()) break;
        ++i;
    }
    return out;
}

// MySQL's table statements: LOCK TABLES, ANALYZE/CHECK/OPTIMIZE/REPAIR
// TABLE, CREATE TABLE a LIKE b, LOAD DATA ... INTO TABLE t, RENAME TABLE.
std::optional<KnownForm> mysqlTables(const Words& w) {
    KnownForm form;
    if (is(w[0], "LOCK") && (is(w[1], "TABLES") || is(w[1], "TABLE"))) {
        form.tables = nameList(w, 2, Access::Read);
        return form;
    }
    if ((is(w[0], "ANALYZE") || is(w[0], "CHECK") || is(w[0], "OPTIMIZE") || is(w[0], "REPAIR") ||
         is(w[0], "CHECKSUM")) &&
        (is(w[1], "TABLE") || is(w[2], "TABLE"))) {
        form.tables = nameList(w, is(w[1], "TABLE") ? 2 : 3, Access::Read);
        return form;
    }
    if (is(w[0], "RENAME") && is(w[1], "TABLE")) {
        // RENAME TABLE a TO b, c TO d: the tables renamed, as ALTER TABLE a RENAME TO b names a.
        for (std::size_t i = 2; i < w.size();) {
            std::size_t next = i;
            std::string name = w.name(i, &next);
            if (next == i) break;
            if (!name.empty()) form.tables.push_back(SqlTable{std::move(name), Access::Ddl});
            i = w.find(next, [](const Token& t) { return isPunct(t, ','); }) + 1;
        }
        return form;
    }
    if (is(w[0], "LOAD") && (is(w[1], "DATA") || is(w[1], "XML"))) {
        const std::size_t table = w.find(2, [](const Token& t) { return is(t, "TABLE"); });
        std::size_t next = 0;
        std::string name = table < w.size() ? w.name(table + 1, &next) : std::string();
        if (!name.empty()) form.tables.push_back(SqlTable{std::move(name), Access::Write});
        return form;
    }
    if (is(w[0], "CREATE") && is(w[1], "VIRTUAL") && is(w[2], "TABLE")) {
        // SQLite's CREATE VIRTUAL TABLE [IF NOT EXISTS] t USING fts5(...)
        const std::size_t at = is(w[3], "IF") ? 6 : 3;
        std::size_t next = 0;
        std::string name = w.name(at, &next);
        if (!name.empty() && is(w[next], "USING")) form.tables.push_back(SqlTable{std::move(name), Access::Ddl});
        return form;
    }
    if (is(w[0], "CREATE")) {
        const std::size_t table = w.find(1, [](const Token& t) { return is(t, "TABLE"); });
        if (table >= w.size() || table > 3) return std::nullopt;
        std::size_t at = table + 1;
        if (is(w[at], "IF") && is(w[at + 1], "NOT") && is(w[at + 2], "EXISTS")) at += 3;
        std::size_t next = 0;
        std::string name = w.name(at, &next);
        const bool paren = isPunct(w[next], '(');
        if (name.empty() || !is(w[next + (paren ? 1 : 0)], "LIKE")) return std::nullopt;
        std::size_t after = 0;
        std::string like = w.name(next + (paren ? 2 : 1), &after);
        form.tables.push_back(SqlTable{std::move(name), Access::Ddl});
        if (!like.empty()) form.tables.push_back(SqlTable{std::move(like), Access::Read});
        return form;
    }
    return std::nullopt;
}

}  // namespace

bool readsBeforeGrammars(std::string_view sql) {
    const Words w(sql);
    return is(w[0], "RENAME") && is(w[1], "TABLE");
}

std::optional<KnownForm> readKnownForm(std::string_view sql) {
    const Words w(sql);
    if (w.size() == 0 || w[0].kind != Kind::Word) return std::nullopt;
    const Token& first = w[0];
    if (isOneOf(first, kNoTableWords)) return KnownForm{};
    if (std::optional<KnownForm> form = mysqlTables(w)) return form;
    if (is(first, "GRANT") || is(first, "REVOKE") || is(first, "DENY")) return grant(w);
    if (is(first, "PRAGMA")) return pragma(w);
    if (is(first, "SHOW") || is(first, "DESCRIBE") || is(first, "DESC")) {
        if (is(first, "SHOW")) return show(w);
        std::size_t next = 0;
        std::string name = w.name(1, &next);
        KnownForm form;
        if (!name.empty()) form.tables.push_back(SqlTable{std::move(name), Access::Read});
        return form;
    }
    if (is(first, "DECLARE") && (w.size() < 2 || w[1].text[0] == '@' || w.hasWord("CURSOR"))) return declare(w, sql);
    if (is(first, "SET")) return KnownForm{{}, rightSideQuery(w, sql)};
    if ((is(first, "BEGIN") || is(first, "START") || is(first, "END")) &&
        (w.size() == 1 || isOneOf(w[1], kTransactionWords))) {
        return KnownForm{};
    }
    if ((is(first, "CREATE") || is(first, "ALTER") || is(first, "DROP")) && !w.hasWord("TABLE") &&
        !w.hasWord("VIEW")) {
        std::size_t at = 1;
        while (at < w.size() && (is(w[at], "OR") || is(w[at], "REPLACE") || is(w[at], "UNIQUE") ||
                                 is(w[at], "TEMP") || is(w[at], "TEMPORARY")))
            ++at;
        if (isOneOf(w[at], kNoTableObjects)) return KnownForm{};
        if (is(w[at], "INDEX")) {
            // DROP INDEX ix [ON t]: the table when it is named.
            KnownForm form;
            const std::size_t on = w.find(at, [](const Token& t) { return is(t, "ON"); });
            std::size_t next = 0;
            std::string name = on < w.size() ? w.name(on + 1, &next) : std::string();
            if (!name.empty()) form.tables.push_back(SqlTable{std::move(name), Access::Ddl});
            return form;
        }
    }
    return std::nullopt;
}

}  // namespace scanner
