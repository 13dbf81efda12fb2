// What is known before run time of a text that may reach a call: a bounded
// set of alternatives, each a folded string (known text with "?" for each run
// of text known only at run time; see frontend/StringFold.h). Every front end
// maps its syntax onto these few operations: concatenation, merge where
// control flow joins, printf-style, {}-style and %(name)s formatting, join
// and split. None of them grows without bound: past kMaxAlternatives or
// kMaxBytes a value keeps the alternatives that fit and says it was cut, so
// that the scan can warn once per value.
//
// A value with no alternatives is "not a known text": nothing of it is known
// (a parameter with no caller, the result of a call that cannot be followed).
// It differs from a value whose only alternative is a hole ("?"), which a
// concatenation makes of it. Plain value type; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/frontend/FrontEnd.h"
#include "scanner/frontend/StringFold.h"

namespace scanner::values {

using frontend::FoldedString;

// At most this many alternatives per value: enough for a few independent
// branches, few enough that a chain of them cannot explode.
constexpr std::size_t kMaxAlternatives = 32;
// At most this many bytes of text per value, over all its alternatives.
constexpr std::size_t kMaxBytes = 64 * 1024;

class Value {
public:
    // Not a known text.
    Value() = default;
    static Value text(std::string_view known);
    // A run of text known only at run time: "?" once concatenated.
    static Value hole();
    static Value of(FoldedString folded);

    // No alternative at all: nothing is known of it.
    bool unknown() const { return alternatives_.empty(); }
    // Some alternative holds known text.
    bool known() const;
    // Some alternative holds a hole.
    bool partial() const;
    // Alternatives were dropped to keep within the bounds.
    bool cut() const { return cut_; }
    const std::vector<FoldedString>& alternatives() const { return alternatives_; }
    // The alternatives that hold known text, as shown ("?" for holes), in order.
    std::vector<std::string> texts() const;
    // The first of texts(), when there is one.
    std::optional<std::string> first() const;

    // Adds the other's alternatives that this one lacks (a control-flow join).
    Value& merge(const Value& other);
    // Every alternative of this followed by every one of `other`. Either side
    // unknown counts as a hole, so that a known part survives.
    Value& append(const Value& other);
    Value& append(std::string_view known) { return append(Value::text(known)); }

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    std::vector<FoldedString> alternatives_;
    std::uint32_t bytes_ = 0;  // within kMaxBytes: 32 bytes a value, where a size_t made 40
    bool cut_ = false;

    // Adds one alternative unless it is there already or would break a bound.
    void add(FoldedString alternative);
};

Value concat(Value a, const Value& b);
Value merge(Value a, const Value& b);

// printf-style formatting as C, Java's String.format, Go's fmt.Sprintf and
// Python's `%` share it: %s, %d, %v, %q and the rest take the next argument
// (flags, width and precision are read over), %[n]s (Go) and %n$s (Java)
// take argument n, %% is "%", %n (Java) a newline. An argument that is not
// there, or a conversion of anything but a text, is a hole.
Value formatPrintf(const Value& format, const std::vector<Value>& arguments);

// Python's "%(name)s" formatting with a dict of named arguments.
Value formatNamed(const Value& format, const std::vector<std::pair<std::string, Value>>& arguments);

// {}-style formatting (Python's str.format and f-strings, Java's
// MessageFormat): {} takes the next positional argument, {0} argument 0,
// {name} the named one; what follows ':' or '!' (conversion, width) is read over, "{{" and
// "}}" are braces. A field with no argument is a hole.
Value formatBraces(const Value& format, const std::vector<Value>& positional,
                   const std::vector<std::pair<std::string, Value>>& named = {});

// The parts in order with `separator` between them (String.join, str.join,
// strings.Join).
Value join(const Value& separator, const std::vector<Value>& parts);

// A known text cut at each `separator` (String.split of a literal, Python's
// str.split, strings.Split), each part an element; empty parts are dropped,
// as a script's trailing separator gives one. Each alternative of `text` gives
// its parts; a hole inside a part stays a hole.
std::vector<Value> split(const Value& text, std::string_view separator);

// Puts what an argument's value comes to into its node: its first text and
// any further alternatives, or, when no text is known, `source` (what the
// program wrote there) marked as no known text.
void putValue(frontend::Node& node, const Value& value, std::string_view source);

// The same for an SQL statement (type 16) that a wrapper's call gives.
void putValue(frontend::Statement& statement, const Value& value);

// The SQL statement (type 16) that a call of the program's own wrapper gives
// at its place, holding `value`, `via` "wrapper".
frontend::Statement wrapperStatement(const Value& value, std::int32_t line, std::int32_t column);

}  // namespace scanner::values
