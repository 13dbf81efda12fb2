// The Go front end: .go files in, model statements out, behind the
// front-end interface (scanner/frontend/FrontEnd.h). read parses a file
// once and keeps a GoUnit; link joins the files of each package (a folder and
// a package name), so that types, constants and methods declared in one file
// resolve in another; translate gives each file's model. The mapping is
// documented in docs/program-model.md ("From source: Go").
#pragma once
#include <memory>
#include <string_view>

#include "scanner/frontend/FrontEnd.h"

namespace scanner::go {

// The front end's language(), also the package of its unresolved calls (frontend/Unresolved.h).
inline constexpr std::string_view kLanguage = "go";

std::unique_ptr<scanner::frontend::FrontEnd> makeGoFrontEnd();

}  // namespace scanner::go
