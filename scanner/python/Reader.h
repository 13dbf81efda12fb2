// The read step of the Python front end: one parse of one file with
// tree-sitter, turned into a PythonUnit (scopes, bindings, statements and the
// expressions they evaluate). The tree is dropped before it returns.
//
// Nesting deeper than kMaxNesting (expressions or blocks) is cut: the deeper
// part keeps its source text but its calls are not read, and the unit gets one
// warning. This bounds the recursion of read and of everything after it.
// The unit keeps only the expressions that link or translate can read: of
// what a statement evaluates only for its calls (a condition, a docstring, an
// assignment's target), the parts that hold no call are gone.
// Safe to call on several threads at once, each with its own parser.
//
// One walk by hand rather than tree-sitter queries: what Python binds depends
// on where (an import inside a function, self.x in a method) and on order (a
// name's last assignment before its use), and the statements must come out
// in source order anyway, so a query pass would be a second walk that still
// needs the first one's scopes.
#pragma once
#include "scanner/frontend/FrontEnd.h"
#include "scanner/python/Unit.h"

#include <memory>

namespace scanner::python {

constexpr int kMaxNesting = 200;

// The dotted module name of a file from its path ("app/db/__init__.py" is
// "app.db"), and the package that its relative imports start from.
void moduleNames(const std::string& path, std::string& module, std::string& package);

// Parses `file` with a parser of its own and reads it.
std::unique_ptr<PythonUnit> readPython(const frontend::SourceFile& file);

}  // namespace scanner::python
