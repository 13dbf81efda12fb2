// Go's string literals and fmt.Sprintf, as the front end folds them into
// strings known at compile time. Pure functions, safe on any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/frontend/StringFold.h"

namespace scanner::go {

// The value of an interpreted literal's source, quotes included ("a\tb").
// A malformed escape is kept as written; a byte escape that leaves the text
// not UTF-8 (\xff) becomes U+FFFD, since the model holds UTF-8 only.
std::string decodeInterpreted(std::string_view source);

// The text of a rune literal's source, quotes included ('a', '\n', '\u00e9'):
// what string(r) gives. Its \x and octal escapes are code points, not bytes
// as in a string; a malformed escape is kept as written.
std::string decodeRune(std::string_view source);

// The value of a raw literal's source, backticks included: its text without
// carriage returns, as the language defines it.
std::string decodeRaw(std::string_view source);

// What fmt.Sprintf(format, args...) gives when `format` is known: each verb
// takes its argument's value when that is wholly known and the verb prints it
// as written (%s, %v, %d), and is an unknown part otherwise; %% is a percent.
// `args` are the arguments after the format, nullopt where not wholly known.
frontend::FoldedString formatSprintf(std::string_view format, const std::vector<std::optional<std::string>>& args);

}  // namespace scanner::go
