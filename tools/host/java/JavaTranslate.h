// The Java front end's translate step: a unit's statements with each call's
// static type and each argument's compile-time value filled in from the
// linked program. Runs on any thread, one unit at a time, once per unit.
#pragma once
#include "tools/host/frontend/FrontEnd.h"
#include "tools/host/java/JavaProgram.h"
#include "tools/host/java/JavaUnit.h"

namespace host::java {

// Moves the unit's statements into the file model; a second call gives an empty model.
frontend::FileModel translateJava(const Program& program, JavaUnit& unit);

}  // namespace host::java
