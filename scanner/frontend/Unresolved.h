// A call whose receiver's type a front end cannot find: in the model its
// package is the language's name in parentheses ("(java)", "(python)",
// "(go)") and its class is empty, so that a catch-all rule of config.xml
// names the language it is for and never meets another language's calls.
// No identifier of these languages holds a parenthesis, so no resolved
// package is ever spelt so. Pure functions.
#pragma once
#include <string>
#include <string_view>

#include "scanner/frontend/FrontEnd.h"

namespace scanner::frontend {

// "(LANGUAGE)".
std::string unresolvedPackage(std::string_view language);

// Gives `call` the language's package when it has neither package nor class.
void markUnresolved(Node& call, std::string_view language);

// The rules of `calls` as a front end's own matchers compare them with the
// types it resolves, where an unresolved call has no package: the
// language's catch-alls with an empty package, other languages' left out.
SqlCalls ownSqlCalls(const SqlCalls& calls, std::string_view language);

}  // namespace scanner::frontend
