// The read step of the Go front end: one parse of one file, turned into a
// GoUnit (its declarations, and its statements with every name bound to its
// scope). The syntax tree is gone when readGo returns. Safe on any number of
// threads at once (one parser per thread).
#pragma once
#include <memory>

#include "tools/host/frontend/FrontEnd.h"
#include "tools/host/go/GoUnit.h"

namespace host::go {

// Never fails: a file with syntax errors gives what the parser recovered and
// syntaxErrors; nesting beyond what the reader follows gives a warning and the
// outer part of the file.
std::unique_ptr<GoUnit> readGo(const frontend::SourceFile& file);

}  // namespace host::go
