/*
 * Builds and combines bounded sets of possible texts. A new alternative enters a value only
 * through Value::add, which drops duplicates and enforces the limits, so merging, appending,
 * formatting and joining need no checks of their own. The three formatters share one path: a
 * cutter turns each known alternative of the format into pieces, fill appends literals and
 * looked-up arguments in order, and the results are merged. Whatever cannot be resolved becomes a
 * hole, so the known text around it survives. The putValue functions at the end copy the outcome
 * into front-end nodes and statements.
 */
#include "scanner/values/Value.h"

#include "scanner/frontend/ModelNumbers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace scanner::values {

namespace {

// What a format text comes to, piece by piece: known text, or an argument.
struct FormatPiece {
    // A non-empty text makes the piece a literal, and fill then ignores the other fields. The
    // cutters therefore never store an empty literal, which would be taken for an argument.
    std::string text;
    long position = -1;     // the positional argument it takes; -1: none
    std::string name;       // the named argument it takes; "" when none
    bool hole = false;      // a conversion that yields no text known here
};

std::size_t textBytes(const FoldedString& s) { return s.view().size(); }

// Runs `pieces` of one format alternative through the arguments.
template <typename Lookup>
Value fill(const std::vector<FormatPiece>& pieces, Lookup lookup) {
    // An empty format is a known text of no length, so it is returned as such and not as the bare
    // seed made below.
    if (pieces.empty()) return Value::text("");
    Value out = Value::of(FoldedString());  // takes the first piece as it is
    for (const FormatPiece& p : pieces) {
        if (!p.text.empty()) {
            out.append(p.text);
        } else if (p.hole) {
            out.append(Value::hole());
        } else {
            const Value* argument = lookup(p);
            out.append(argument != nullptr ? *argument : Value::hole());
        }
    }
    return out;
}

// Splits a printf format; `next` counts the arguments taken in order.
std::vector<FormatPiece> printfPieces(std::string_view f) {
    std::vector<FormatPiece> pieces;
    std::string literal;
    long next = 0;
    auto flush = [&] {
        if (!literal.empty()) pieces.push_back(FormatPiece{std::move(literal), -1, "", false});
        // A moved-from string has an unspecified content, so only this clear makes the next
        // literal start empty.
        literal.clear();
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A lone '%' at the very end starts no conversion and stays literal.
        if (f[i] != '%' || i + 1 == f.size()) {
            literal += f[i];
            continue;
        }
        std::size_t j = i + 1;
        if (f[j] == '%') {
            literal += '%';
            i = j;
            continue;
        }
        if (f[j] == 'n') {  // Java's line separator
            literal += '\n';
            i = j;
            continue;
        }
        long position = -1;
        // Go's %[n]verb
        if (f[j] == '[') {
            const std::size_t close = f.find(']', j);
            if (close == std::string_view::npos) {
                literal += f[i];
                continue;
            }
            // Explicit positions count from 1 and are stored from 0: "%[2]s" gives 1. The digits
            // are copied because strtol needs a terminated string, which a view does not promise.
            position = std::strtol(std::string(f.substr(j + 1, close - j - 1)).c_str(), nullptr, 10) - 1;
            j = close + 1;
        } else {
            // Java's %n$verb
            std::size_t k = j;
            while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k]))) ++k;
            // Digits are a position only when '$' follows. In "%10s" j stays on the '1', and the
            // loop below reads the digits over as a width.
            if (k > j && k < f.size() && f[k] == '$') {
                position = std::strtol(std::string(f.substr(j, k - j)).c_str(), nullptr, 10) - 1;
                j = k + 1;
            }
        }
        // Flags, width, precision.
        while (j < f.size() && std::strchr("-+ #0123456789.*,(<", f[j]) != nullptr && f[j] != '\0') ++j;
        // The format ended inside a conversion: everything from its '%' on is kept as written, so
        // "a %5" stays "a %5".
        if (j == f.size()) {
            literal.append(f.substr(i));
            break;
        }
        const char verb = f[j];
        // No letter means no conversion, so the characters are kept: the "%'" that ends "LIKE
        // 'a%'" comes through unchanged.
        if (!std::isalpha(static_cast<unsigned char>(verb))) {
            literal.append(f.substr(i, j - i + 1));
            i = j;
            continue;
        }
        // The literal collected so far must go in before the conversion, since fill appends pieces
        // in list order.
        flush();
        FormatPiece piece;
        piece.position = position >= 0 ? position : next;
        // Counting goes on from an explicit position: after "%[2]s" (position 1) a plain "%s"
        // takes position 2. Conversions that become holes advance it too, so in "%d %s" the text
        // is still argument 1.
        next = piece.position + 1;
        // Only a text conversion passes a text through; numbers and the rest are run-time values.
        piece.hole = !(verb == 's' || verb == 'v' || verb == 'S');
        pieces.push_back(std::move(piece));
        i = j;
    }
    flush();
    return pieces;
}

// Cuts "%(name)s" formats. A "%(" with no closing parenthesis, or with no letter after its flags
// and width, falls through to the last line of the loop and stays literal, as does a plain "%s".
std::vector<FormatPiece> namedPieces(std::string_view f) {
    std::vector<FormatPiece> pieces;
    std::string literal;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%') {
            literal += '%';
            ++i;
            continue;
        }
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '(') {
            const std::size_t close = f.find(')', i + 2);
            if (close != std::string_view::npos) {
                // strchr also finds the terminating NUL of its list, so the loop below has to rule
                // out '\0' itself.
                std::size_t j = close + 1;
                while (j < f.size() && std::strchr("-+ #0123456789.", f[j]) != nullptr && f[j] != '\0') ++j;
                if (j < f.size() && std::isalpha(static_cast<unsigned char>(f[j]))) {
                    if (!literal.empty()) pieces.push_back(FormatPiece{std::move(literal), -1, "", false});
                    literal.clear();
                    FormatPiece piece;
                    piece.name = std::string(f.substr(i + 2, close - i - 2));
                    piece.hole = !(f[j] == 's' || f[j] == 'r');
                    pieces.push_back(std::move(piece));
                    i = j;
                    continue;
                }
            }
        }
        literal += f[i];
    }
    if (!literal.empty()) pieces.push_back(FormatPiece{std::move(literal), -1, "", false});
    return pieces;
}

// Cuts {}-style formats. Doubled braces are tested first, or "{{" would open a field; a single '}'
// outside a field is literal, and a '{' that is never closed keeps the rest of the format as text.
std::vector<FormatPiece> bracePieces(std::string_view f) {
    std::vector<FormatPiece> pieces;
    std::string literal;
    long next = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if ((c == '{' || c == '}') && i + 1 < f.size() && f[i + 1] == c) {
            literal += c;
            ++i;
            continue;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        const std::size_t close = f.find('}', i + 1);
        if (close == std::string_view::npos) {
            literal.append(f.substr(i));
            break;
        }
        std::string_view field = f.substr(i + 1, close - i - 1);
        // Conversion and width go before the test for access, so the '.' in "{0:.2f}" does not
        // count as an attribute and the field is plain argument 0.
        field = field.substr(0, field.find_first_of(":!"));
        // Attribute and index access (`{0.name}`, `{row[1]}`) are run-time values.
        const bool access = field.find_first_of(".[") != std::string_view::npos;
        if (!literal.empty()) pieces.push_back(FormatPiece{std::move(literal), -1, "", false});
        literal.clear();
        FormatPiece piece;
        if (access) {
            piece.hole = true;
        } else if (field.empty()) {
            // Only empty fields move the counter: "{} {0} {}" takes arguments 0, 0 and 1.
            piece.position = next++;
        } else if (std::isdigit(static_cast<unsigned char>(field[0]))) {
            piece.position = std::strtol(std::string(field).c_str(), nullptr, 10);
        } else {
            piece.name = std::string(field);
        }
        pieces.push_back(std::move(piece));
        i = close;
    }
    if (!literal.empty()) pieces.push_back(FormatPiece{std::move(literal), -1, "", false});
    return pieces;
}

// The first pair with the key wins. The pointer leads into `arguments`, and a null result becomes
// a hole in fill.
const Value* named(const std::vector<std::pair<std::string, Value>>& arguments, const std::string& name) {
    for (const auto& [key, value] : arguments)
        if (key == name) return &value;
    return nullptr;
}

// Each alternative of `format`, cut into pieces by `cut`, filled in by `lookup`.
template <typename Cut, typename Lookup>
Value format(const Value& fmt, Cut cut, Lookup lookup) {
    // A format of which nothing is known gives a value without alternatives, whereas a hole among
    // known formats gives just one hole alternative.
    if (fmt.unknown()) return Value();
    Value out;
    bool first = true;
    for (const FoldedString& alternative : fmt.alternatives()) {
        const auto text = alternative.value();
        Value filled = text ? fill(cut(*text), lookup) : Value::hole();
        if (first) {
            out = std::move(filled);
            first = false;
        } else {
            out.merge(filled);
        }
    }
    return out;
}

}  // namespace

Value Value::text(std::string_view known) { return of(FoldedString::known(known)); }

Value Value::hole() { return of(FoldedString::unknown()); }

// Goes through add, so a single text longer than kMaxBytes leaves a value that has no alternatives
// and is marked cut.
Value Value::of(FoldedString folded) {
    Value v;
    v.add(std::move(folded));
    return v;
}

bool Value::known() const {
    for (const FoldedString& a : alternatives_)
        if (a.isKnown()) return true;
    return false;
}

// Not the opposite of known(): a value with one known text and one hole as alternatives answers
// true to both.
bool Value::partial() const {
    for (const FoldedString& a : alternatives_)
        if (a.isPartial() || !a.isKnown()) return true;
    return false;
}

// Holes are left out, so the result can be shorter than alternatives() and its indexes need not
// match.
std::vector<std::string> Value::texts() const {
    std::vector<std::string> out;
    for (const FoldedString& a : alternatives_)
        if (auto v = a.value()) out.push_back(std::move(*v));
    return out;
}

std::optional<std::string> Value::first() const {
    for (const FoldedString& a : alternatives_)
        if (auto v = a.value()) return v;
    return std::nullopt;
}

void Value::add(FoldedString alternative) {
    // This view points into `alternative` and must not be used once that is moved at the end.
    const std::string_view text = alternative.view();
    for (const FoldedString& a : alternatives_) {
        // Looking for duplicates before the bounds keeps a full value from being marked cut by a
        // text it already has. Knownness is compared too, so a hole is not mistaken for a known
        // text with the same view.
        if (a.isKnown() == alternative.isKnown() && a.view() == text) return;
    }
    const std::size_t bytes = textBytes(alternative);
    // Only this alternative is dropped; a shorter one added later may still fit the byte limit.
    if (alternatives_.size() == kMaxAlternatives || bytes_ + bytes > kMaxBytes) {
        cut_ = true;
        return;
    }
    bytes_ += static_cast<std::uint32_t>(bytes);
    alternatives_.push_back(std::move(alternative));
}

Value& Value::merge(const Value& other) {
    cut_ = cut_ || other.cut_;
    for (const FoldedString& a : other.alternatives_) add(a);
    return *this;
}

Value& Value::append(const Value& other) {
    // A copy, because `other` may be this very value, whose alternatives are moved away below.
    const Value right = other.unknown() ? Value::hole() : other;
    if (unknown()) *this = Value::hole();
    std::vector<FoldedString> left = std::move(alternatives_);
    alternatives_.clear();
    // add counts the joined texts afresh, so the old total must go first.
    bytes_ = 0;
    cut_ = cut_ || right.cut_;
    // Left order leads: {A, B} with {x, y} gives Ax, Ay, Bx, By. Eight by eight short, distinct
    // texts would make 64, of which the first 32 stay and the value is marked cut.
    for (const FoldedString& l : left) {
        for (const FoldedString& r : right.alternatives_) {
            FoldedString joined = l;
            joined.append(r);
            add(std::move(joined));
        }
    }
    return *this;
}

// Order counts: the same alternatives in another order compare unequal. bytes_ is left out because
// it follows from the texts.
bool operator==(const Value& a, const Value& b) {
    if (a.alternatives_.size() != b.alternatives_.size() || a.cut_ != b.cut_) return false;
    for (std::size_t i = 0; i < a.alternatives_.size(); ++i) {
        if (a.alternatives_[i].isKnown() != b.alternatives_[i].isKnown() ||
            a.alternatives_[i].view() != b.alternatives_[i].view())
            return false;
    }
    return true;
}

// append returns a reference to the parameter, so without the move the result would be copied.
Value concat(Value a, const Value& b) { return std::move(a.append(b)); }

Value merge(Value a, const Value& b) { return std::move(a.merge(b)); }

// Alternatives multiply: "SELECT %s FROM %s" with "*" and a table that is A or B gives two texts.
// Surplus arguments are ignored.
Value formatPrintf(const Value& fmt, const std::vector<Value>& arguments) {
    return format(fmt, printfPieces, [&](const FormatPiece& p) -> const Value* {
        return p.position >= 0 && static_cast<std::size_t>(p.position) < arguments.size() ? &arguments[p.position]
                                                                                         : nullptr;
    });
}

Value formatNamed(const Value& fmt, const std::vector<std::pair<std::string, Value>>& arguments) {
    return format(fmt, namedPieces, [&](const FormatPiece& p) { return named(arguments, p.name); });
}

Value formatBraces(const Value& fmt, const std::vector<Value>& positional,
                   const std::vector<std::pair<std::string, Value>>& namedArguments) {
    return format(fmt, bracePieces, [&](const FormatPiece& p) -> const Value* {
        if (!p.name.empty()) return named(namedArguments, p.name);
        return p.position >= 0 && static_cast<std::size_t>(p.position) < positional.size() ? &positional[p.position]
                                                                                          : nullptr;
    });
}

Value join(const Value& separator, const std::vector<Value>& parts) {
    if (parts.empty()) return Value::text("");
    Value out = Value::of(FoldedString());  // takes the first part as it is
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A separator with several alternatives is chosen anew at each gap: two separators between
        // three parts give up to four texts.
        if (i > 0) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

std::vector<Value> split(const Value& text, std::string_view separator) {
    std::vector<Value> parts;
    // An empty separator would match at `from` without moving it on, and the loop would never end.
    if (separator.empty()) return parts;
    for (const std::string& alternative : text.texts()) {
        std::size_t from = 0;
        // The end itself is still visited, for the part after a last separator: in "A;B;" that
        // part is empty and dropped as blank. Other parts keep their outer spaces, so "A; B" gives
        // "A" and " B".
        while (from <= alternative.size()) {
            std::size_t at = alternative.find(separator, from);
            if (at == std::string::npos) at = alternative.size();
            std::string_view part = std::string_view(alternative).substr(from, at - from);
            const auto blank = part.find_first_not_of(" \t\r\n");
            if (blank != std::string_view::npos) {
                // A part that is only a hole stays unknown text, not the literal "?".
                parts.push_back(part == frontend::kUnknownPart ? Value::hole() : Value::text(part));
            }
            from = at + separator.size();
        }
    }
    return parts;
}

// A value of holes alone counts as no known text here, just like one without alternatives. Both
// fall back to `source`.
void putValue(frontend::Node& node, const Value& value, std::string_view source) {
    std::vector<std::string> texts = value.texts();
    if (texts.empty()) {
        node.text = std::string(source);
        node.unknownText = true;
        node.alternatives.clear();
        return;
    }
    // Copied before the list is moved below. A non-empty node.alternatives thus repeats this first
    // text at its front.
    node.text = texts.front();
    node.unknownText = false;
    if (texts.size() > 1) {
        node.alternatives = std::move(texts);
    } else {
        node.alternatives.clear();
    }
}

void putValue(frontend::Statement& statement, const Value& value) {
    std::vector<std::string> texts = value.texts();
    // There is no source text to fall back on here, so a value without known text leaves the SQL
    // empty.
    statement.sql = texts.empty() ? std::string() : texts.front();
    if (texts.size() > 1) {
        statement.alternatives = std::move(texts);
    } else {
        statement.alternatives.clear();
    }
}

frontend::Statement wrapperStatement(const Value& value, std::int32_t line, std::int32_t column) {
    frontend::Statement statement;
    statement.type = frontend::kSqlStatement;
    statement.line = line;
    statement.column = column;
    statement.via = "wrapper";
    putValue(statement, value);
    return statement;
}

}  // namespace scanner::values
