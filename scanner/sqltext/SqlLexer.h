// The tokens of an SQL text of any dialect, for the small readers that
// rewrite or cut texts before a grammar sees them (DialectText, Statements,
// Routines, NoTables). Quotes, quoted names, comments and PostgreSQL's
// dollar-quoted strings are single tokens, so that no reader looks inside
// them; an unterminated one runs to the end of the text. Stateless.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace scanner::sqllex {

enum class Kind {
    Space,    // blanks and comments (--, /* */ and MySQL's #)
    Word,     // a bare word; #temp and orders@link included
    Name,     // "quoted" or `quoted`
    Bracket,  // [quoted], or a subscript
    String,   // '...' or $tag$...$tag$
    Number,
    Punct,    // one character
};

struct Token {
    Kind kind;
    std::string_view text;
    std::size_t offset;  // of its first byte in the text
};

std::vector<Token> lex(std::string_view sql);

// Whether the '#' at `at` opens a MySQL comment to the line's end: not where
// it starts a SQL Server #temp name inside a line, nor PostgreSQL's #> or #-.
bool hashComment(std::string_view sql, std::size_t at);

// Whether `t` is the bare word `word`, in any case. Inline: the readers
// ask it of every token, many times over.
inline bool is(const Token& t, std::string_view word) {
    if (t.kind != Kind::Word || t.text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char a = t.text[i], b = word[i];
        if (a != b && (a | 0x20) != (b | 0x20)) return false;
        if (a != b && !((a | 0x20) >= 'a' && (a | 0x20) <= 'z')) return false;
    }
    return true;
}
inline bool isPunct(const Token& t, char c) { return t.kind == Kind::Punct && t.text[0] == c; }

// Unquoted words fold to lower case; quoted names lose their quotes (a
// doubled quote inside stands for one) and keep their case.
std::string nameOf(const Token& t);

std::string lower(std::string_view text);

}  // namespace scanner::sqllex
