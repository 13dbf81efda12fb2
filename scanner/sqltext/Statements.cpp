#include "scanner/sqltext/Statements.h"

#include <cctype>
#include <string>

#include "scanner/sqltext/SqlLexer.h"

namespace scanner {
namespace {

using sqllex::is;
using sqllex::isPunct;
using sqllex::Kind;
using sqllex::Token;

constexpr std::string_view kDelimiterWord = "DELIMITER";
constexpr std::string_view kDefaultDelimiter = ";";

// Words after BEGIN that make it a transaction's, not a block's.
constexpr std::string_view kTransactionWords[] = {"TRAN", "TRANSACTION", "WORK", "DEFERRED", "IMMEDIATE",
                                                  "EXCLUSIVE", "DISTRIBUTED", "ISOLATION", "READ"};
// Words after END that close an IF, LOOP, WHILE or REPEAT, which open no depth here.
constexpr std::string_view kUncountedEnds[] = {"IF", "LOOP", "WHILE", "REPEAT", "FOR"};

template <std::size_t N>
bool isOneOf(const Token& t, const std::string_view (&words)[N]) {
    for (std::string_view w : words)
        if (is(t, w)) return true;
    return false;
}

std::vector<Token> significant(std::string_view sql) {
    std::vector<Token> out;
    for (const Token& t : sqllex::lex(sql))
        if (t.kind != Kind::Space) out.push_back(t);
    return out;
}

bool blockBegin(const std::vector<Token>& t, std::size_t i) {
    return is(t[i], "BEGIN") && !(i + 1 < t.size() && (isPunct(t[i + 1], ';') || isOneOf(t[i + 1], kTransactionWords)));
}

// END IF; END LOOP; and the like (';' or a label and ';' after them) close
// what opened no depth; END followed by SQL Server's next IF does not.
bool closesStatement(const std::vector<Token>& t, std::size_t end) {
    if (end + 1 >= t.size() || !isOneOf(t[end + 1], kUncountedEnds)) return false;
    return end + 2 >= t.size() || isPunct(t[end + 2], ';') ||
           (end + 3 < t.size() && t[end + 2].kind == Kind::Word && isPunct(t[end + 3], ';'));
}

enum class Opening { None, Routine, Package, Block };

// What the statement that starts at token `i` opens.
Opening opening(const std::vector<Token>& t, std::size_t i) {
    const auto at = [&](std::size_t j) -> const Token& {
        static const Token kEnd{Kind::Space, {}, 0};
        return j < t.size() ? t[j] : kEnd;
    };
    if (blockBegin(t, i)) return Opening::Block;
    if (is(at(i), "DECLARE")) return at(i + 1).text.substr(0, 1) == "@" ? Opening::None : Opening::Block;
    if (!is(at(i), "CREATE") && !is(at(i), "ALTER")) return Opening::None;
    // The words before the object: OR REPLACE, OR ALTER, DEFINER = x, TEMP, ...
    for (std::size_t j = i + 1; j < t.size() && j < i + 12; ++j) {
        if (is(t[j], "TRIGGER") || is(t[j], "FUNCTION") || is(t[j], "PROCEDURE") || is(t[j], "PROC"))
            return Opening::Routine;
        if (is(t[j], "PACKAGE") || (is(t[j], "TYPE") && is(at(j + 1), "BODY"))) return Opening::Package;
        if (is(t[j], "TABLE") || is(t[j], "VIEW") || is(t[j], "INDEX") || isPunct(t[j], '(')) break;
    }
    return Opening::None;
}

// A token alone on its line (GO, /), with a count after GO allowed.
bool aloneOnLine(std::string_view sql, const Token& token) {
    for (std::size_t b = token.offset; b > 0 && sql[b - 1] != '\n'; --b)
        if (!std::isspace(static_cast<unsigned char>(sql[b - 1]))) return false;
    for (std::size_t e = token.offset + token.text.size(); e < sql.size() && sql[e] != '\n'; ++e)
        if (!std::isspace(static_cast<unsigned char>(sql[e])) && !std::isdigit(static_cast<unsigned char>(sql[e])))
            return false;
    return true;
}

bool firstOnLine(std::string_view sql, const Token& token) {
    for (std::size_t b = token.offset; b > 0 && sql[b - 1] != '\n'; --b)
        if (!std::isspace(static_cast<unsigned char>(sql[b - 1]))) return false;
    return true;
}

// The ';'-delimited part of a script (no DELIMITER line in it), at `base`.
void splitRegion(std::string_view sql, std::size_t base, std::vector<StatementSpan>& out) {
    const std::vector<Token> t = significant(sql);
    std::size_t start = 0;      // byte where the statement began
    bool fresh = true;          // no token of the statement seen yet
    Opening open = Opening::None;
    int depth = 0;
    bool held = false;       // a routine's declarations (AS or IS) wait for its block
    bool blockSeen = false;  // a block of it has closed
    auto cut = [&](std::size_t endByte, std::size_t nextByte) {
        out.push_back(StatementSpan{base + start, base + endByte});
        start = nextByte;
        fresh = true;
        open = Opening::None;
        depth = 0;
        held = blockSeen = false;
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        if ((is(k, "GO") || isPunct(k, '/')) && aloneOnLine(sql, k)) {
            std::size_t next = k.offset + k.text.size();
            while (next < sql.size() && sql[next] != '\n') ++next;
            cut(k.offset, next);
            continue;
        }
        if (isPunct(k, '\\') && firstOnLine(sql, k)) {
            // A psql meta-command (\echo ..., \set ...) runs to the line's end and is no SQL.
            std::size_t next = k.offset + k.text.size();
            while (next < sql.size() && sql[next] != '\n') ++next;
            cut(k.offset, next);
            continue;
        }
        if (fresh) {
            fresh = false;
            open = opening(t, i);
            if (open == Opening::Block) {
                // An anonymous block's BEGIN or DECLARE section opens it.
                held = true;
            }
        }
        if (open != Opening::None) {
            const bool nextIsString = i + 1 < t.size() && t[i + 1].kind == Kind::String;
            if ((is(k, "AS") || is(k, "IS")) && depth == 0 && !nextIsString && !held && i > 0 &&
                !is(t[i - 1], "NEW") && !is(t[i - 1], "OLD") && !is(t[i - 1], "ROW") && !is(t[i - 1], "TABLE")) {
                held = true;
                if (open == Opening::Package) ++depth;
            } else if (blockBegin(t, i) || is(k, "CASE")) {
                ++depth;
            } else if (is(k, "END") && depth > 0 && !closesStatement(t, i)) {
                if (--depth == 0) blockSeen = true;
            }
        }
        if (isPunct(k, ';') && (open == Opening::None || (depth == 0 && (!held || blockSeen)))) {
            cut(k.offset, k.offset + 1);
        }
    }
    out.push_back(StatementSpan{base + start, base + sql.size()});
}

// The spans of a part whose statements end with `delimiter` instead of ';'.
void splitOnDelimiter(std::string_view sql, std::size_t base, std::string_view delimiter,
                      std::vector<StatementSpan>& out) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (sql.compare(i, delimiter.size(), delimiter) == 0) {
            // DROP PROCEDURE p; CREATE PROCEDURE p ... END$$: the ';' between them ends one too.
            splitRegion(sql.substr(start, i - start), base + start, out);
            i += delimiter.size();
            start = i;
        } else if (c == '\'' || c == '"' || c == '`') {
            const std::size_t close = sql.find(c, i + 1);
            i = close == std::string_view::npos ? sql.size() : close + 1;
        } else if (sql.compare(i, 2, "--") == 0) {
            const std::size_t eol = sql.find('\n', i);
            i = eol == std::string_view::npos ? sql.size() : eol;
        } else if (sql.compare(i, 2, "/*") == 0) {
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? sql.size() : close + 2;
        } else {
            ++i;
        }
    }
    splitRegion(sql.substr(start), base + start, out);
}

// A MySQL client's DELIMITER line at `at` (a line's start): the delimiter
// that it sets, or "" when the line is no such line.
std::string_view delimiterLine(std::string_view sql, std::size_t at, std::size_t* lineEnd) {
    std::size_t i = at;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t')) ++i;
    if (sql.size() - i < kDelimiterWord.size() + 2) return {};
    for (std::size_t k = 0; k < kDelimiterWord.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(sql[i + k])) != kDelimiterWord[k]) return {};
    i += kDelimiterWord.size();
    if (sql[i] != ' ' && sql[i] != '\t') return {};
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t')) ++i;
    std::size_t e = i;
    while (e < sql.size() && !std::isspace(static_cast<unsigned char>(sql[e]))) ++e;
    *lineEnd = sql.find('\n', e);
    if (*lineEnd == std::string_view::npos) *lineEnd = sql.size();
    return sql.substr(i, e - i);
}

}  // namespace

bool isBlank(std::string_view sql) { return significant(sql).empty(); }

bool opensBlock(std::string_view sql) {
    const std::vector<Token> t = significant(sql);
    return !t.empty() && opening(t, 0) != Opening::None;
}

std::vector<StatementSpan> splitStatements(std::string_view sql, bool* unterminated) {
    std::vector<StatementSpan> out;
    std::string_view delimiter = kDefaultDelimiter;
    std::size_t regionStart = 0;
    auto flush = [&](std::size_t end) {
        const std::string_view region = sql.substr(regionStart, end - regionStart);
        if (delimiter == kDefaultDelimiter) {
            splitRegion(region, regionStart, out);
        } else {
            splitOnDelimiter(region, regionStart, delimiter, out);
        }
    };
    // DELIMITER lines are rare: look for the word before walking lines.
    const bool delimiters = sql.find("DELIMITER") != std::string_view::npos ||
                            sql.find("delimiter") != std::string_view::npos;
    for (std::size_t line = 0; delimiters && line < sql.size();) {
        std::size_t lineEnd = 0;
        const std::string_view next = delimiterLine(sql, line, &lineEnd);
        if (!next.empty()) {
            flush(line);
            delimiter = next;
            regionStart = lineEnd;
            line = lineEnd;
        }
        const std::size_t eol = sql.find('\n', line);
        if (eol == std::string_view::npos) break;
        line = eol + 1;
    }
    flush(sql.size());
    if (unterminated != nullptr) {
        *unterminated = false;
        const std::vector<Token> all = sqllex::lex(sql);
        if (!all.empty()) {
            const Token& last = all.back();
            const std::string_view x = last.text;
            *unterminated = (last.kind == Kind::String && (x.size() < 2 || x.back() != x.front()) && x[0] == '\'') ||
                            (last.kind == Kind::Name && (x.size() < 2 || x.back() != x.front())) ||
                            (x.substr(0, 2) == "/*" && (x.size() < 4 || x.substr(x.size() - 2) != "*/"));
        }
    }
    return out;
}

}  // namespace scanner
