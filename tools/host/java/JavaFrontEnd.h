// The Java front end: `.java` files in, model statements out, with
// tree-sitter-java. How Java maps onto the model is written down in
// docs/program-model.md ("From source: Java").
#pragma once
#include <memory>

#include "tools/host/frontend/FrontEnd.h"

namespace host::java {

std::unique_ptr<host::frontend::FrontEnd> makeJavaFrontEnd();

}  // namespace host::java
