// Items gathered by the group that each belongs to, in one vector: group g's
// are items[start[g] .. start[g + 1]), in the order they were given. One
// block for all groups, where a vector per group would be a heap block each
// (a program has tens of thousands of functions, most of them with no items).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scanner::frontend {

// `each(visit)` calls visit(group, item) for every item, the same ones in the
// same order each time (it is called twice: to count, then to place); a
// group below 0 is none, and its item is left out.
template <class Item, class Each>
void groupRuns(std::size_t groups, const Each& each, std::vector<Item>& items, std::vector<std::uint32_t>& start) {
    start.assign(groups + 1, 0);
    each([&](auto group, const Item&) {
        if (group >= 0) ++start[static_cast<std::size_t>(group) + 1];
    });
    for (std::size_t g = 1; g <= groups; ++g) start[g] += start[g - 1];
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    items.assign(start.back(), Item{});
    each([&](auto group, const Item& item) {
        if (group >= 0) items[next[static_cast<std::size_t>(group)]++] = item;
    });
}

}  // namespace scanner::frontend
