// Python's string forms as the front end folds them: escape sequences of
// literals, and the two formatting operators whose format is a known literal
// (`"..." % args` and `"...".format(args)`). A replaced field whose argument
// is not a known string becomes the unknown part; a format that does not read
// (a stray `%` or `{`) is kept as written, as Python would refuse it anyway.
#pragma once
#include "scanner/frontend/StringFold.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scanner::python {

// Appends the value of one escape sequence (`esc` starts with the backslash).
// \N{...} is kept as written: the names table is not worth carrying.
void decodeEscape(std::string_view esc, std::string& out);

using ArgumentValues = std::vector<std::optional<std::string>>;
using KeywordValues = std::map<std::string, std::optional<std::string>, std::less<>>;

// `format % args`: positional values for %s-style fields, `named` for
// %(name)s fields; a field with no known value is unknown.
frontend::FoldedString percentFormat(std::string_view format, const ArgumentValues& positional,
                                     const KeywordValues& named);

// `format.format(args)`: {}, {0}, {name}, with conversions (!r) and width and fill (:>5) dropped.
frontend::FoldedString braceFormat(std::string_view format, const ArgumentValues& positional,
                                   const KeywordValues& named);

}  // namespace scanner::python
