// The order in which the model shows a call's arguments, shared by translate
// (the nodes) and link (which argument a configured call reads as SQL):
// positional arguments first, then the keywords that the method's known
// signature puts next, then the other keywords as written.
#pragma once
#include "scanner/python/Unit.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace scanner::python {

// Indices into call.arguments, in the model's order.
std::vector<std::size_t> argumentOrder(const PythonUnit& u, const Expr& call, std::string_view method);

}  // namespace scanner::python
