#include "scanner/go/ParsedRanges.h"

#include <array>
#include <cstdint>
#include <utility>

namespace scanner::go {
namespace {

// Braces inside braces that a table may nest (`[][2]uint16{{1, 2}, ...}`);
// deeper ones are parsed, so that the reader's own bound on nesting sees them.
constexpr int kMaxTableNesting = 8;
// Tokens kept before a brace: enough for `= [4][2]pkg.T`.
constexpr std::size_t kHistory = 16;

enum class Tok : std::uint8_t { Name, Number, Punct, Other };

struct Token {
    Tok kind = Tok::Other;
    std::string_view text;
};

bool nameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}
bool digit(char c) { return c >= '0' && c <= '9'; }
bool octal(char c) { return c >= '0' && c <= '7'; }
bool hexDigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool keyword(std::string_view s) {
    static constexpr std::array<std::string_view, 25> kKeywords = {
        "break", "case",   "chan",   "const", "continue", "default", "defer", "else",      "fallthrough",
        "for",   "func",   "go",     "goto",  "if",       "import",  "interface", "map",   "package",
        "range", "return", "select", "struct", "switch",  "type",    "var"};
    for (std::string_view k : kKeywords)
        if (s == k) return true;
    return false;
}

class GapFinder {
public:
    GapFinder(std::string_view text, std::size_t leastTable, std::size_t leastEscapes)
        : s_(text), least_(leastTable), leastEscapes_(leastEscapes) {}

    // The insides left out, as [begin, end) byte pairs in order.
    std::vector<std::pair<std::size_t, std::size_t>> gaps() {
        std::size_t i = 0;
        const std::size_t n = s_.size();
        while (i < n) {
            const char c = s_[i];
            if (space(c)) {
                ++i;
            } else if (c == '/' && i + 1 < n && (s_[i + 1] == '/' || s_[i + 1] == '*')) {
                if (!skipComment(i)) break;
            } else if (c == '"' || c == '\'') {
                std::size_t j = i + 1;
                while (j < n && s_[j] != c && s_[j] != '\n') j += s_[j] == '\\' ? 2 : 1;
                // Past a literal that does not close on its line, this
                // reading and the parser's may part: nothing more is left out.
                if (j >= n || s_[j] != c) break;
                std::size_t escapes = 0;
                if (c == '"' && plainEscapes(i + 1, j, escapes) && escapes >= leastEscapes_)
                    found_.emplace_back(i + 1, j);
                i = push(Tok::Other, i, j + 1);
            } else if (c == '`') {
                const std::size_t end = s_.find('`', i + 1);
                i = push(Tok::Other, i, end == std::string_view::npos ? n : end + 1);
            } else if (nameChar(c)) {
                std::size_t j = i + 1;
                while (j < n && (nameChar(s_[j]) || s_[j] == '.')) ++j;
                i = push(digit(c) ? Tok::Number : Tok::Name, i, digit(c) ? j : nameEnd(i));
            } else if (c == '{') {
                std::size_t close = i + 1;
                if (afterTableType() && inside(close, 0) && close - i - 1 >= least_) {
                    found_.emplace_back(i + 1, close);
                    i = push(Tok::Punct, close, close + 1);
                } else {
                    i = push(Tok::Punct, i, i + 1);
                }
            } else if (c == '.' && s_.substr(i, 3) == "...") {
                i = push(Tok::Punct, i, i + 3);
            } else if (i + 1 < n && s_[i + 1] == '=' && std::string_view(":=!<>+-*/%&|^").find(c) != std::string_view::npos) {
                i = push(Tok::Punct, i, i + 2);  // `==` is no `=`
            } else {
                i = push(Tok::Punct, i, i + 1);
            }
        }
        return std::move(found_);
    }

private:
    std::size_t nameEnd(std::size_t i) const {
        std::size_t j = i;
        while (j < s_.size() && nameChar(s_[j])) ++j;
        return j;
    }

    std::size_t push(Tok kind, std::size_t from, std::size_t to) {
        to = std::min(to, s_.size());
        history_[count_++ % kHistory] = Token{kind, s_.substr(from, to - from)};
        return to;
    }
    // The k-th token back (1: the last); Other when there is none.
    Token back(std::size_t k) const { return k > count_ || k > kHistory ? Token{} : history_[(count_ - k) % kHistory]; }

    // At i, a comment: past it; false when it never ends.
    bool skipComment(std::size_t& i) const {
        if (s_[i + 1] == '/') {
            const std::size_t end = s_.find('\n', i);
            i = end == std::string_view::npos ? s_.size() : end;
            return true;
        }
        const std::size_t end = s_.find("*/", i + 2);
        if (end == std::string_view::npos) return false;
        i = end + 2;
        return true;
    }

    // The tokens before a brace: an array, slice or map type where an
    // expression starts.
    bool afterTableType() const {
        std::size_t k = 1;
        auto is = [&](std::string_view t) { return back(k).kind == Tok::Punct && back(k).text == t; };
        auto isName = [&] { return back(k).kind == Tok::Name && !keyword(back(k).text); };
        if (!isName()) return false;
        ++k;
        if (is(".")) {
            ++k;
            if (!isName()) return false;
            ++k;
        }
        if (!is("]")) return false;
        while (is("]")) {
            ++k;
            if (back(k).kind == Tok::Number || is("...") || isName()) ++k;
            if (!is("[")) return false;
            ++k;
        }
        if (back(k).kind == Tok::Name && back(k).text == "map") ++k;
        if (back(k).kind == Tok::Name) return back(k).text == "return";
        return is("=") || is(":=") || is("(") || is(",") || is("{") || is(":");
    }

    // The inside [from, to) of an interpreted string: true when each escape
    // is one that Go allows and tree-sitter-go reads as one token (a bare
    // `\8` or `\x4` is neither, `\'` only the latter); `escapes` counts them.
    bool plainEscapes(std::size_t from, std::size_t to, std::size_t& escapes) const {
        escapes = 0;
        for (std::size_t j = from; j < to; ++j) {
            if (s_[j] != '\\') continue;
            ++escapes;
            if (++j >= to) return false;
            const char e = s_[j];
            const std::size_t hex = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
            if (hex != 0) {
                for (std::size_t k = 1; k <= hex; ++k)
                    if (j + k >= to || !hexDigit(s_[j + k])) return false;
                j += hex;
            } else if (e >= '0' && e <= '7') {
                if (j + 2 >= to || !octal(s_[j + 1]) || !octal(s_[j + 2])) return false;
                j += 2;
            } else if (std::string_view("abfnrtv\\\"").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return true;
    }

    // Spaces and comments from j on; false on a comment that never ends.
    bool blank(std::size_t& j) const {
        for (;;) {
            while (j < s_.size() && space(s_[j])) ++j;
            if (j + 1 >= s_.size() || s_[j] != '/' || (s_[j + 1] != '/' && s_[j + 1] != '*')) return true;
            if (!skipComment(j)) return false;
        }
    }

    // An integer literal as tree-sitter-go reads it whole: decimal, octal or hex.
    bool integer(std::size_t& j) const {
        const std::size_t n = s_.size();
        std::size_t k = j;
        if (k >= n || !digit(s_[k])) return false;
        if (s_[k] == '0' && k + 1 < n && (s_[k + 1] == 'x' || s_[k + 1] == 'X')) {
            k += 2;
            const std::size_t digits = k;
            while (k < n && hexDigit(s_[k])) ++k;
            if (k == digits) return false;
        } else if (s_[k] == '0') {
            ++k;
            while (k < n && octal(s_[k])) ++k;
        } else {
            while (k < n && digit(s_[k])) ++k;
        }
        if (k < n && (nameChar(s_[k]) || s_[k] == '.')) return false;  // 1.5, 1e3, 0x1p4, 2i, 08, 1_0
        j = k;
        return true;
    }

    // An element or a key's value: an integer, or braces of them.
    bool element(std::size_t& j, int depth) const {
        if (j < s_.size() && s_[j] == '{') {
            ++j;
            if (!inside(j, depth + 1)) return false;
            ++j;
            return true;
        }
        return integer(j);
    }

    // From just past a brace: elements up to its closing brace, where j
    // then stands; false when the inside is anything else.
    bool inside(std::size_t& j, int depth) const {
        if (depth > kMaxTableNesting || !blank(j)) return false;
        const std::size_t n = s_.size();
        if (j < n && s_[j] == '}') return true;
        for (;;) {
            std::size_t key = j;
            if (integer(key) && blank(key) && key < n && s_[key] == ':') {
                j = key + 1;
                if (!blank(j)) return false;
            }
            if (!element(j, depth) || !blank(j)) return false;
            if (j < n && s_[j] == ',') {
                ++j;
                if (!blank(j)) return false;
                if (j < n && s_[j] == '}') return true;
                continue;
            }
            return j < n && s_[j] == '}';
        }
    }

    std::string_view s_;
    std::size_t least_;
    std::size_t leastEscapes_;
    std::array<Token, kHistory> history_{};
    std::size_t count_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> found_;
};

// The point of byte `to`, counting on from `from` at `at`.
TSPoint pointAt(std::string_view text, std::size_t from, TSPoint at, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] == '\n') {
            ++at.row;
            at.column = 0;
        } else {
            ++at.column;
        }
    }
    return at;
}

}  // namespace

std::vector<TSRange> parsedRanges(std::string_view text, std::size_t leastTable, std::size_t leastEscapes) {
    const std::vector<std::pair<std::size_t, std::size_t>> gaps = GapFinder(text, leastTable, leastEscapes).gaps();
    std::vector<TSRange> ranges;
    if (gaps.empty()) return ranges;
    ranges.reserve(gaps.size() + 1);
    std::size_t byte = 0;
    TSPoint point{0, 0};
    std::size_t start = 0;
    TSPoint startPoint{0, 0};
    for (const auto& [begin, end] : gaps) {
        const TSPoint beginPoint = pointAt(text, byte, point, begin);
        const TSPoint endPoint = pointAt(text, begin, beginPoint, end);
        ranges.push_back(TSRange{startPoint, beginPoint, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(begin)});
        byte = end;
        point = endPoint;
        start = end;
        startPoint = endPoint;
    }
    ranges.push_back(TSRange{startPoint, TSPoint{UINT32_MAX, UINT32_MAX}, static_cast<std::uint32_t>(start), UINT32_MAX});
    return ranges;
}

}  // namespace scanner::go
