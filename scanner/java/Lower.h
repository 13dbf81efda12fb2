// The Java program's texts as the shared graph (values/Flow.h), built in
// link after the program's types: each method's and constructor's returns
// and parameters, each field's assignments from anywhere, each call of a
// scanned method (a call on a class gives that method and every scanned
// subclass's override of it), and the SQL argument of each configured call
// as a sink. Only what may carry a text is lowered: arguments at parameters
// of a text type, returns of one, fields of one, and what they are made of.
//
// Each unit keeps, in JavaUnit::flowIds, the graph's expression for the
// fixups that translate fills from it. Runs in link; the search of each unit
// for its calls and writes spreads over `threads`, with the same graph for
// any number.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "scanner/frontend/FrontEnd.h"
#include "scanner/java/Resolve.h"
#include "scanner/java/Unit.h"
#include "scanner/values/Flow.h"

namespace scanner::java {

// Fills `flow` from the units (in their order) and solves it; `calls` may be
// null (no sinks, so no wrappers). A `beside` task runs on the calling thread
// while the graph's functions are declared on another (on several threads),
// which reads of `program` only its classes and their supertypes; it ends
// before anything else is lowered: Program::foldConstants after
// Program::linkTypes.
void lowerProgram(const Program& program, const std::vector<JavaUnit*>& units, const frontend::SqlCalls* calls,
                  values::Flow& flow, unsigned threads = 1, const std::function<void()>& beside = {});

// The wrappers that the solved flow found, as the scan lists them.
std::vector<frontend::WrapperInfo> javaWrappers(const values::Flow& flow);

}  // namespace scanner::java
