// The Java front end's read step: one tree-sitter parse of a file, turned in
// one walk into a JavaUnit (declarations, and the model's statements whose
// types and values are still symbols). The syntax tree is gone when it
// returns. Safe on any number of threads at once (one parser each).
#pragma once
#include <memory>

#include "scanner/frontend/FrontEnd.h"
#include "scanner/java/Unit.h"

namespace scanner::java {

// Statements, expressions and classes nested deeper than this are not walked:
// their calls are left out and the file gets one warning. It bounds the walk's
// stack on hostile input (100,000 nested parentheses) while real code stays far
// below it; long `+` chains and `else if` chains are walked in loops and do
// not count.
constexpr int kMaxNesting = 400;

// An argument's or receiver's source text is cut to this many bytes (at a
// character boundary): the plug-in reads such texts only to log them, and a
// lambda passed as an argument would otherwise copy its whole body.
constexpr std::size_t kMaxSourceText = 200;

// Texts up to this long are kept once per file: names, types and short
// literals repeat, whole expressions' sources seldom do.
constexpr std::size_t kMaxSharedText = 64;

std::unique_ptr<JavaUnit> readJava(const frontend::SourceFile& file);

}  // namespace scanner::java
