// What a Python unit keeps of its file's text: only the source that later
// steps show or fold (call arguments but names, receivers, callees that are
// neither a name nor an attribute, literals), since the whole text of every
// file would wait for link at once.
#pragma once
#include "scanner/python/Unit.h"

#include <cstddef>
#include <string_view>

namespace scanner::python {

// Source text shown for an argument that is no known string is cut here: the
// plug-in only ever tries it as SQL, and a megabyte of dict literal is no SQL.
constexpr std::size_t kMaxSourceText = 4096;

// After read: sets u.text to the pieces of `text` (the file read into u)
// that the expressions above cover, the first kMaxSourceText bytes of each
// (a literal whole), and moves their begin and end onto it. Any other
// expression's range becomes empty; its source is never asked for.
void keepShownSource(PythonUnit& u, std::string_view text);

}  // namespace scanner::python
