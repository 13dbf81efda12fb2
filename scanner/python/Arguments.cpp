/*
 * Orders a call's arguments as a list of indices, in passes that share the used flags, so that no
 * argument is listed twice.
 */
#include "scanner/python/Arguments.h"

#include "scanner/python/Names.h"

namespace scanner::python {

std::vector<std::size_t> argumentOrder(const PythonUnit& u, const Expr& call, std::string_view method) {
    const View<Argument> args = u.args(call);
    std::vector<std::size_t> order;
    std::vector<bool> used(args.size(), false);
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k].keyword.size != 0) continue;
        order.push_back(k);
        used[k] = true;
    }
    // Repeats until a pass places nothing, as one keyword can open the position of another written
    // before it: with b first and c second, f(c=1, b=2) places b, then c.
    for (bool placed = true; placed;) {
        placed = false;
        for (std::size_t k = 0; k < args.size(); ++k) {
            if (used[k] || args[k].keyword.size == 0) continue;
            if (keywordPosition(method, u.str(args[k].keyword)) != static_cast<int>(order.size()) + 1) continue;
            order.push_back(k);
            used[k] = true;
            placed = true;
        }
    }
    for (std::size_t k = 0; k < args.size(); ++k)
        if (!used[k]) order.push_back(k);
    return order;
}

}  // namespace scanner::python
