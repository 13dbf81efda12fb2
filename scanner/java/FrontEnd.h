// The Java front end: `.java` files in, model statements out, with
// tree-sitter-java. How Java maps onto the model is written down in
// docs/program-model.md ("From source: Java").
#pragma once
#include <memory>
#include <string_view>

#include "scanner/frontend/FrontEnd.h"

namespace scanner::java {

// The front end's language(), also the package of its unresolved calls (frontend/Unresolved.h).
inline constexpr std::string_view kLanguage = "java";

std::unique_ptr<scanner::frontend::FrontEnd> makeJavaFrontEnd();

}  // namespace scanner::java
