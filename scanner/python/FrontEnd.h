// The Python front end: `.py` files in, model statements out (the mapping is
// written down in docs/program-model.md, "From source: Python"). read parses
// with one tree-sitter parser per thread; link resolves names across every
// unit and leaves each its answers, so that translate reads its own unit only
// and the scan frees each unit after its translate.
#pragma once
#include "scanner/frontend/FrontEnd.h"

#include <memory>
#include <string_view>

namespace scanner::python {

// The front end's language(), also the package of its unresolved calls (frontend/Unresolved.h).
inline constexpr std::string_view kLanguage = "python";

std::unique_ptr<scanner::frontend::FrontEnd> makePythonFrontEnd();

}  // namespace scanner::python
