#include "scanner/sqltext/DialectText.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "scanner/sqltext/SqlLexer.h"

namespace scanner {
namespace {

using sqllex::Kind;
using sqllex::Token;
using sqllex::is;
using sqllex::isPunct;
using sqllex::lex;
using sqllex::lower;


// SQL Server's table hints, as WITH (...) takes them.
constexpr const char* kTableHints[] = {
    "NOLOCK",   "READUNCOMMITTED", "READCOMMITTED", "READCOMMITTEDLOCK", "REPEATABLEREAD", "SERIALIZABLE",
    "SNAPSHOT", "UPDLOCK",         "XLOCK",         "ROWLOCK",           "PAGLOCK",        "TABLOCK",
    "TABLOCKX", "HOLDLOCK",        "NOWAIT",        "READPAST",          "INDEX",          "FORCESEEK",
    "FORCESCAN", "NOEXPAND",       "KEEPIDENTITY",  "KEEPDEFAULTS",      "IGNORE_CONSTRAINTS", "IGNORE_TRIGGERS",
};

bool isTableHint(const Token& t) {
    for (const char* hint : kTableHints)
        if (is(t, hint)) return true;
    return false;
}

// The significant tokens (no spaces or comments), which the rules look at.
class Rewriter {
public:
    explicit Rewriter(std::vector<Token> tokens) : tokens_(std::move(tokens)) {
        for (std::size_t i = 0; i < tokens_.size(); ++i)
            if (tokens_[i].kind != Kind::Space) significant_.push_back(i);
    }

    const Token& at(std::size_t s) const {
        static const Token kEnd{Kind::Space, {}, 0};
        return s < significant_.size() ? tokens_[significant_[s]] : kEnd;
    }
    std::size_t size() const { return significant_.size(); }
    // Whether significant token `s` follows the one before it with no space between.
    bool glued(std::size_t s) const { return s > 0 && significant_[s] == significant_[s - 1] + 1; }

    // The significant index past the group that opens at `s` ("(" there).
    std::size_t pastGroup(std::size_t s) const {
        int depth = 0;
        for (; s < size(); ++s) {
            if (isPunct(at(s), '(')) ++depth;
            if (isPunct(at(s), ')') && --depth == 0) return s + 1;
        }
        return s;
    }

    // Replaces significant tokens [from, to) with `text`; the spaces between them go too.
    void replace(std::size_t from, std::size_t to, std::string text) {
        edits_.push_back(Edit{from, to, std::move(text)});
    }

    std::string result() const {
        std::string out;
        std::size_t edit = 0;
        std::size_t next = 0;  // the first token not yet written
        auto spacesUpTo = [&](std::size_t token) {
            for (; next < token; ++next) {
                // No $ in comments either (see the $ rule of firstPass).
                const std::size_t at = out.size();
                out.append(tokens_[next].text);
                std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), '$', ' ');
                // The grammar knows no MySQL # comment: as "--".
                if (tokens_[next].text[0] == '#') out[at] = '-', out.insert(at + 1, 1, '-');
            }
        };
        for (std::size_t s = 0; s < size(); ++s) {
            spacesUpTo(significant_[s]);
            if (edit < edits_.size() && edits_[edit].from == s) {
                out += edits_[edit].text;
                // The replaced tokens and the spaces between them go.
                s = std::max(s, std::min(edits_[edit].to, size()) - 1);
                next = significant_[s] + 1;
                ++edit;
                continue;
            }
            out.append(tokens_[significant_[s]].text);
            next = significant_[s] + 1;
        }
        spacesUpTo(tokens_.size());
        return out;
    }

private:
    struct Edit {
        std::size_t from, to;
        std::string text;
    };
    std::vector<Token> tokens_;
    std::vector<std::size_t> significant_;
    std::vector<Edit> edits_;  // in order, never overlapping
};

// SQL Server's own type names, which its scripts often write in brackets
// ([int]); the grammar reads them unquoted only.
constexpr const char* kTypeNames[] = {
    "int",     "bigint", "smallint", "tinyint",  "bit",      "decimal",   "numeric", "money",
    "float",   "real",   "date",     "datetime", "datetime2", "smalldatetime", "time", "char",
    "varchar", "nchar",  "nvarchar", "text",     "ntext",    "binary",    "varbinary", "image",
    "uniqueidentifier", "xml",
};

std::string quoteBracket(std::string_view bracket) {
    if (bracket.size() >= 2) {
        const std::string_view inner = bracket.substr(1, bracket.size() - 2);
        for (const char* type : kTypeNames)
            if (inner.size() == std::char_traits<char>::length(type) && strncasecmp(inner.data(), type, inner.size()) == 0)
                return std::string(inner);
    }
    std::string inner(bracket.substr(1, bracket.size() >= 2 && bracket.back() == ']' ? bracket.size() - 2 : bracket.size() - 1));
    std::string out = "\"";
    for (char c : inner) out += c == '"' ? std::string("\"\"") : std::string(1, c == '$' ? kDollarInName : c);
    return out + "\"";
}

// MySQL's modifiers between a statement's first word and the rest.
constexpr const char* kModifiers[] = {
    "SQL_CALC_FOUND_ROWS", "SQL_NO_CACHE", "SQL_CACHE", "SQL_SMALL_RESULT", "SQL_BIG_RESULT",
    "SQL_BUFFER_RESULT",   "HIGH_PRIORITY", "LOW_PRIORITY", "DELAYED",  "QUICK", "STRAIGHT_JOIN",
};

bool isModifier(const Token& t) {
    for (const char* word : kModifiers)
        if (is(t, word)) return true;
    return false;
}

// The words after which SQL Server's OUTPUT clause ends.
bool endsOutput(const Token& t) {
    return is(t, "VALUES") || is(t, "SELECT") || is(t, "FROM") || is(t, "WHERE") || is(t, "DEFAULT") ||
           is(t, "EXEC") || is(t, "EXECUTE") || isPunct(t, ';');
}

bool isStatementWord(const Token& t) {
    return is(t, "SELECT") || is(t, "DISTINCT") || is(t, "ALL") || is(t, "DELETE") || is(t, "UPDATE") ||
           is(t, "INSERT");
}

// A backtick name that the grammar reads as one token: letters, digits and _.
bool plainBacktickName(std::string_view text) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return false;
    return text.size() >= 2 && text.back() == '`';
}

// The significant index where the clause that starts at `s` ends: the next
// ',' or ';' at its depth, or a ')' that closes a group around it.
std::size_t endOfClause(const Rewriter& r, std::size_t s) {
    int depth = 0;
    for (; s < r.size(); ++s) {
        if (isPunct(r.at(s), '(')) ++depth;
        if (isPunct(r.at(s), ')') && --depth < 0) break;
        if (depth == 0 && (isPunct(r.at(s), ',') || isPunct(r.at(s), ';'))) break;
    }
    return s;
}

// A type after ALTER COLUMN c (SQL Server's), not PostgreSQL's TYPE or SET.
bool isColumnType(const sqllex::Token& t) {
    if (t.kind == Kind::Bracket) return true;
    if (t.kind != Kind::Word) return false;
    for (const char* word : {"TYPE", "SET", "DROP", "ADD", "RESTART", "RESET", "OPTIONS"})
        if (is(t, word)) return false;
    return true;
}

// Everything but the multi-table DELETE, which reads the text that this gives.
std::string firstPass(std::string_view sql) {
    Rewriter r(lex(sql));
    // Whether a SELECT, and a WHERE after it, was seen at each depth of
    // parentheses: START WITH is a hierarchical query's only in a query
    // (CREATE SEQUENCE has one of its own).
    std::vector<bool> selectSeen(1, false), whereSeen(1, false);
    bool dropSeen = false;  // in this statement
    for (std::size_t s = 0; s < r.size();) {
        const Token& t = r.at(s);
        if (is(t, "DROP")) dropSeen = true;
        if (isPunct(t, ';')) dropSeen = false;
        if (isPunct(t, '(')) {
            if (isPunct(r.at(s + 1), '+') && isPunct(r.at(s + 2), ')')) {
                r.replace(s, s + 3, "");
                s += 3;
                continue;
            }
            selectSeen.push_back(false);
            whereSeen.push_back(false);
        } else if (isPunct(t, ')')) {
            if (whereSeen.size() > 1) {
                selectSeen.pop_back();
                whereSeen.pop_back();
            }
        } else if (is(t, "SELECT")) {
            selectSeen.back() = true;
            whereSeen.back() = false;
        } else if (is(t, "WHERE")) {
            whereSeen.back() = true;
        }
        if (t.kind == Kind::Name && (t.text.find('$') != std::string_view::npos ||
                                     (t.text[0] == '`' && !plainBacktickName(t.text)))) {
            // As a double-quoted name, which the grammar reads as one token
            // (a backtick name it reads in pieces).
            std::string name = "\"";
            for (char c : t.text.substr(1, t.text.size() >= 2 && t.text.back() == t.text[0] ? t.text.size() - 2
                                                                                             : t.text.size() - 1)) {
                if (c == '"' && t.text[0] == '`') name += '"';
                name += c == '$' ? kDollarInName : c;
            }
            r.replace(s, s + 1, name + "\"");
            ++s;
        } else if ((t.kind == Kind::String && t.text.find('$') != std::string_view::npos) || isPunct(t, '$')) {
            // The grammar's own scanner of dollar-quoted strings loses memory
            // when it meets a $ and then backtracks, so the tolerant grammar
            // sees none outside names: a string's content names no table, and
            // PostgreSQL does not read a dollar-quoted body for tables either.
            r.replace(s, s + 1, t.kind == Kind::String ? "''" : " ");
            ++s;
        } else if (t.kind == Kind::Bracket) {
            // a[1] is a subscript; [a], x.[a] and ([a]) are names.
            const Token& before = s > 0 ? r.at(s - 1) : t;
            const bool subscript = r.glued(s) && (before.kind == Kind::Word || before.kind == Kind::Name ||
                                                  isPunct(before, ')') || before.kind == Kind::Bracket);
            if (!subscript) r.replace(s, s + 1, quoteBracket(t.text));
            ++s;
        } else if (t.kind == Kind::Word && (t.text[0] == '#' || t.text.find_first_of("@$") != std::string_view::npos)) {
            std::string name = lower(t.text);
            std::replace(name.begin(), name.end(), '$', kDollarInName);
            r.replace(s, s + 1, "\"" + name + "\"");
            ++s;
        } else if (is(t, "TOP") && s > 0 && isStatementWord(r.at(s - 1))) {
            std::size_t end = s + 1;
            if (isPunct(r.at(end), '(')) {
                end = r.pastGroup(end);
            } else if (r.at(end).kind == Kind::Number) {
                ++end;
            }
            if (is(r.at(end), "PERCENT")) ++end;
            if (is(r.at(end), "WITH") && is(r.at(end + 1), "TIES")) end += 2;
            r.replace(s, end, "");
            s = end;
        } else if (is(t, "STRAIGHT_JOIN") && s > 0 && !isStatementWord(r.at(s - 1))) {
            r.replace(s, s + 1, "JOIN");
            ++s;
        } else if (isModifier(t) && s > 0 && (isStatementWord(r.at(s - 1)) || isModifier(r.at(s - 1)))) {
            r.replace(s, s + 1, "");
            ++s;
        } else if (is(t, "OUTPUT") && (is(r.at(s + 1), "INSERTED") || is(r.at(s + 1), "DELETED"))) {
            // Its pseudo-tables are no tables; an OUTPUT ... INTO target goes with it.
            std::size_t end = s + 1;
            for (int depth = 0; end < r.size() && !(depth == 0 && endsOutput(r.at(end))); ++end) {
                if (isPunct(r.at(end), '(')) ++depth;
                if (isPunct(r.at(end), ')')) --depth;
            }
            r.replace(s, end, "");
            s = end;
        } else if (is(t, "WITH") && isPunct(r.at(s + 1), '(') && isTableHint(r.at(s + 2))) {
            const std::size_t end = r.pastGroup(s + 1);
            r.replace(s, end, "");
            s = end;
        } else if ((is(t, "CROSS") || is(t, "OUTER")) && is(r.at(s + 1), "APPLY")) {
            r.replace(s, s + 2, "CROSS JOIN LATERAL");
            s += 2;
        } else if (selectSeen.back() &&
                   ((is(t, "START") && is(r.at(s + 1), "WITH")) || (is(t, "CONNECT") && is(r.at(s + 1), "BY")))) {
            std::size_t end = s + 2;
            if (is(r.at(end), "NOCYCLE")) ++end;
            r.replace(s, end, whereSeen.back() ? "AND" : "WHERE");
            whereSeen.back() = true;
            s = end;
        } else if (is(t, "PRIOR") || (is(t, "SIBLINGS") && s > 0 && is(r.at(s - 1), "ORDER"))) {
            r.replace(s, s + 1, "");
            ++s;
        } else if ((is(t, "INSERT") || is(t, "UPDATE")) && is(r.at(s + 1), "OR") && r.at(s + 2).kind == Kind::Word) {
            r.replace(s, s + 3, std::string(t.text));
            s += 3;
        } else if (is(t, "IF") && is(r.at(s + 1), "EXISTS") && dropSeen && s > 0 &&
                   (r.at(s - 1).kind == Kind::Name || r.at(s - 1).kind == Kind::Bracket ||
                    (r.at(s - 1).kind == Kind::Word && !is(r.at(s - 1), "TABLE") && !is(r.at(s - 1), "VIEW") &&
                     !is(r.at(s - 1), "SEQUENCE")))) {
            // H2 and HSQLDB: DROP TABLE t IF EXISTS.
            r.replace(s, s + 2, "");
            s += 2;
        } else if (selectSeen.back() && is(t, "FOR") &&
                   (is(r.at(s + 1), "UPDATE") || is(r.at(s + 1), "SHARE") || is(r.at(s + 1), "NO") ||
                    is(r.at(s + 1), "KEY"))) {
            // A locking clause locks what the query reads and names no table of its own.
            const std::size_t end = endOfClause(r, s);
            r.replace(s, end, "");
            s = end;
        } else if (is(t, "LOCK") && is(r.at(s + 1), "IN") && is(r.at(s + 2), "SHARE") && is(r.at(s + 3), "MODE")) {
            r.replace(s, s + 4, "");
            s += 4;
        } else if (is(t, "REGEXP") || is(t, "RLIKE") ||
                   (is(t, "MATCH") && s > 0 && !isPunct(r.at(s + 1), '(') &&
                    (r.at(s - 1).kind == Kind::Word || r.at(s - 1).kind == Kind::Name))) {
            r.replace(s, s + 1, "LIKE");
            ++s;
        } else if (is(t, "MERGE") && s == 0 && !is(r.at(s + 1), "INTO")) {
            r.replace(s, s + 1, "MERGE INTO");
            ++s;
        } else if ((is(t, "LIMIT") || is(t, "OFFSET") || (isPunct(t, ',') && s > 1 && is(r.at(s - 2), "LIMIT"))) &&
                   r.at(s + 1).kind == Kind::Word && !is(r.at(s + 1), "ALL")) {
            // A MySQL routine's LIMIT v, 1: the count is a variable, which names no table.
            r.replace(s + 1, s + 2, "1");
            s += 2;
        } else if (is(t, "DEFAULT") && isPunct(r.at(s + 1), '(') && is(r.at(r.pastGroup(s + 1)), "FOR")) {
            // SQL Server's default constraint, DEFAULT (v) FOR column, which
            // the grammar does not know: as a constraint on the same column.
            const std::size_t group = r.pastGroup(s + 1);
            const sqllex::Token& column = r.at(group + 1);
            r.replace(s, group + 2,
                      "UNIQUE (" +
                          (column.kind == Kind::Bracket ? quoteBracket(column.text) : std::string(column.text)) + ")");
            s = group + 2;
        } else if (is(t, "ALTER") && is(r.at(s + 1), "COLUMN") && isColumnType(r.at(s + 3))) {
            // SQL Server's change of a column's type, which the grammar does not
            // know: the table is all that matters here.
            const std::size_t end = endOfClause(r, s);
            const sqllex::Token& column = r.at(s + 2);
            r.replace(s + 2, end,
                      (column.kind == Kind::Bracket ? quoteBracket(column.text) : std::string(column.text)) +
                          " DROP DEFAULT");
            s = end;
        } else {
            ++s;
        }
    }
    return r.result();
}

// Where `x IN name` may be SQLite's membership in a table: in a condition
// (after WHERE, ON, HAVING or WHEN at this depth or one around it), not in
// POSITION(a IN b), which reads a string.
struct InPlace {
    bool condition = false;
    bool position = false;
};

// Words after IN that are no table: MySQL's AGAINST (... IN BOOLEAN MODE),
// IN NATURAL LANGUAGE MODE and LOCK IN SHARE MODE, a routine's IN OUT parameter.
constexpr const char* kNotTablesAfterIn[] = {"BOOLEAN", "NATURAL", "SHARE", "OUT", "SELECT", "VALUES"};

bool endsOperand(const Token& t) {
    return t.kind == Kind::Word || t.kind == Kind::Name || t.kind == Kind::Bracket || t.kind == Kind::Number ||
           t.kind == Kind::String || isPunct(t, ')') || isPunct(t, '?');
}

bool isNamePart(const Token& t) { return t.kind == Kind::Word || t.kind == Kind::Name || t.kind == Kind::Bracket; }

// SQLite's `x IN [schema.]table`, as `x IN (SELECT * FROM [schema.]table)`,
// which the grammar reads. A table-valued function (IN json_each(?)) keeps
// its parentheses and is left as it is.
std::string tablesAfterIn(std::string_view sql) {
    // Most texts hold no IN at all: they are not lexed for it.
    const auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool mayHoldIn = false;
    for (std::size_t i = 0; i + 1 < sql.size() && !mayHoldIn; ++i)
        mayHoldIn = (sql[i] | 0x20) == 'i' && (sql[i + 1] | 0x20) == 'n' && (i == 0 || !nameChar(sql[i - 1])) &&
                    (i + 2 == sql.size() || !nameChar(sql[i + 2]));
    if (!mayHoldIn) return std::string(sql);
    Rewriter r(lex(sql));
    std::vector<InPlace> places(1);
    for (std::size_t s = 0; s < r.size(); ++s) {
        const Token& t = r.at(s);
        if (isPunct(t, '(')) {
            places.push_back({places.back().condition, s > 0 && is(r.at(s - 1), "POSITION")});
        } else if (isPunct(t, ')')) {
            if (places.size() > 1) places.pop_back();
        } else if (isPunct(t, ';')) {
            places.assign(1, InPlace{});
        } else if (is(t, "WHERE") || is(t, "ON") || is(t, "HAVING") || is(t, "WHEN")) {
            places.back().condition = true;
        } else if (is(t, "IN") && places.back().condition && !places.back().position && s > 0 &&
                   endsOperand(r.at(s - 1)) && !(s >= 2 && is(r.at(s - 2), "FOR")) && isNamePart(r.at(s + 1))) {
            bool table = true;
            for (const char* word : kNotTablesAfterIn) table = table && !is(r.at(s + 1), word);
            std::size_t end = s + 2;
            while (isPunct(r.at(end), '.') && isNamePart(r.at(end + 1))) end += 2;
            // A hole glued to the name (temp.search_?) makes it a name built at run
            // time, which the grammar would read without its hole: the text is
            // left to be refused, and the caller tells what the hole stands for.
            const bool built = isPunct(r.at(end), '?') && r.glued(end);
            if (!table || built || isPunct(r.at(end), '(') || isPunct(r.at(end), '.') || isPunct(r.at(end), '%'))
                continue;
            const std::size_t from = r.at(s + 1).offset;
            const std::size_t to = r.at(end - 1).offset + r.at(end - 1).text.size();
            r.replace(s + 1, end, "(SELECT * FROM " + std::string(sql.substr(from, to - from)) + ")");
            s = end - 1;
        }
    }
    return r.result();
}

// Words that may follow a joined relation and are no alias of it.
constexpr const char* kAfterJoined[] = {"ON",    "USING",  "WHERE", "GROUP",   "ORDER",     "LIMIT",  "JOIN",
                                        "LEFT",  "RIGHT",  "INNER", "OUTER",   "CROSS",     "NATURAL", "FULL",
                                        "UNION", "EXCEPT", "INTERSECT", "HAVING", "WINDOW", "OFFSET", "FETCH",
                                        "FOR",   "RETURNING"};

bool isAfterJoined(const Token& t) {
    for (const char* word : kAfterJoined)
        if (is(t, word)) return true;
    return false;
}

// SQLite and MySQL join without a condition (`LEFT JOIN t WHERE ...`), which
// the grammar requires: given ON 1 = 1, which reads the same tables.
std::string joinsWithoutOn(std::string text) {
    const std::string_view join = "join";
    const auto sameLetter = [](char a, char b) { return (a | 0x20) == b; };
    if (std::search(text.begin(), text.end(), join.begin(), join.end(), sameLetter) == text.end()) return text;
    Rewriter r(lex(text));
    for (std::size_t s = 0; s < r.size(); ++s) {
        if (!is(r.at(s), "JOIN") || (s > 0 && (is(r.at(s - 1), "CROSS") || is(r.at(s - 1), "NATURAL"))) ||
            is(r.at(s + 1), "LATERAL"))
            continue;
        // A named relation only: a subquery's own joins come later in the walk.
        std::size_t end = s + 1;
        if (!isNamePart(r.at(end)) || isAfterJoined(r.at(end))) continue;
        ++end;
        while (isPunct(r.at(end), '.') && isNamePart(r.at(end + 1))) end += 2;
        if (isPunct(r.at(end), '(')) end = r.pastGroup(end);
        if (is(r.at(end), "AS") && isNamePart(r.at(end + 1))) {
            end += 2;
        } else if (isNamePart(r.at(end)) && !isAfterJoined(r.at(end))) {
            ++end;
        }
        const Token& next = r.at(end);
        const bool endsJoin = end >= r.size() || (isAfterJoined(next) && !is(next, "ON") && !is(next, "USING")) ||
                              isPunct(next, ')') || isPunct(next, ';') || isPunct(next, ',');
        if (endsJoin) r.replace(end - 1, end, std::string(r.at(end - 1).text) + " ON 1 = 1");
        s = end - 1;
    }
    return r.result();
}

// The name that a target of a multi-table DELETE stands for, folded.
std::string targetName(std::string_view text) {
    if (!text.empty() && (text[0] == '"' || text[0] == '`')) return std::string(text.substr(1, text.size() - 2));
    return lower(text);
}

}  // namespace

DialectText normaliseDialects(std::string_view sql) {
    DialectText out;
    const std::string first = joinsWithoutOn(firstPass(tablesAfterIn(sql)));
    Rewriter r(lex(first));
    for (std::size_t s = 0; s < r.size(); ++s) {
        if (!is(r.at(s), "DELETE") || is(r.at(s + 1), "FROM")) continue;
        // DELETE name [.*] {, name [.*]} FROM: each name is a table or an alias that is written.
        std::vector<std::string> names;
        std::size_t t = s + 1;
        bool ok = true;
        while (ok) {
            const Token& name = r.at(t);
            if (name.kind != Kind::Word && name.kind != Kind::Name) {
                ok = false;
                break;
            }
            std::string written = targetName(name.text);
            ++t;
            while (isPunct(r.at(t), '.') && (r.at(t + 1).kind == Kind::Word || r.at(t + 1).kind == Kind::Name)) {
                written += "." + targetName(r.at(t + 1).text);
                t += 2;
            }
            if (isPunct(r.at(t), '.') && isPunct(r.at(t + 1), '*')) t += 2;
            names.push_back(std::move(written));
            if (isPunct(r.at(t), ',')) {
                ++t;
                continue;
            }
            ok = is(r.at(t), "FROM");
            break;
        }
        if (!ok || names.empty()) continue;
        r.replace(s, t, "SELECT *");
        out.deleted.insert(out.deleted.end(), names.begin(), names.end());
        s = t;
    }
    out.text = r.result();
    // What is left (inside an unclosed bracket, say) goes too.
    std::replace(out.text.begin(), out.text.end(), '$', ' ');
    return out;
}

}  // namespace scanner
