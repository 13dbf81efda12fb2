// What the other files of a program may still ask of a file once link is
// done: its declarations, and of its expressions only those that resolving a
// name it declares can reach (Resolve.h). Kept apart from the file's unit, so
// that the unit, its bodies and their expressions can go as soon as the
// file's own translate is done, as every other file's translate reads this
// copy instead.
#pragma once
#include <memory>
#include <vector>

#include "scanner/go/Packages.h"

namespace scanner::go {

// A unit with `unit`'s folder, package name, imports, types, package-level
// values, assigned package-level names and functions (their names, receivers
// and results), and the expressions and locals that the resolver can follow
// from the values' initialisers within its depth (kMaxChain); a composite
// literal's elements, which no resolution reads, are left out. Every Span is
// into the copy's own pool, and its package links are unset.
std::unique_ptr<GoUnit> declarationsOf(const GoUnit& unit);

// Makes `declarations` those of `units` (one each, in the same order, copied
// on `threads` threads) and `packages` their packages, points each unit's
// package and import links at them and frees the unit's own declarations and
// assignments, which link alone reads: from then on no unit reads another,
// nor its own declarations.
void linkDeclarations(const std::vector<GoUnit*>& units, unsigned threads,
                      std::vector<std::unique_ptr<GoUnit>>& declarations, Packages& packages);

}  // namespace scanner::go
