// What a flagged node is, in words, for a reader who does not know the
// model's kind numbers: its place at a call ("argument 1 of getConnection",
// "the target of commit") and its kind ("a literal", "a name"). Pure.
#pragma once
#include <string>

#include "scanner/model/ProgramModel.h"
#include "scanner/run/ReferenceHost.h"

namespace scanner {

// "a literal", "a name", "an expression", "a call", "a container"; "a node of kind N" else.
std::string nodeKindWords(std::int32_t kind);

// "argument 2 of execute, a literal", "the target of commit, a name", or the
// kind's words alone when no call of the flag's statement has a node of that
// kind and text as its target or an argument (the first such wins).
std::string flaggedNodeWords(const ProgramModel& model, const FlagReport& flag);

}  // namespace scanner
