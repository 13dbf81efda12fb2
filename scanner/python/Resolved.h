// What translate shows of names that resolve into other files, settled in
// link while every unit is alive, so that translate reads its own unit only
// and the scan may free each unit as soon as it is translated. Link asks the
// resolver the questions that translate would ask, in translate's order and
// with one fresh resolver per unit (its memos and budgets then give the same
// answers), and keeps the answers in the unit: each call's callee as an
// entry of one program-wide table of names, each argument's folded text,
// in the order of asking, which translate takes them in.
#pragma once
#include "scanner/python/Resolve.h"
#include "scanner/python/Unit.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace scanner::python {

// A callee as the model shows it: method name, package and class.
struct CalleeNames {
    std::string text;
    std::string package;
    std::string className;
};

// The distinct callees of the program, one copy each: a program calls the
// same few thousand functions from hundreds of thousands of places. add may
// be called from several threads at once; get only once adding is over.
class CalleeTable {
public:
    // The entries of `names`, in order, as indices into the table.
    std::vector<std::uint32_t> add(std::vector<CalleeNames>&& names);
    const CalleeNames& get(std::uint32_t index) const { return names_[index]; }
    void clear();

private:
    std::mutex lock_;
    std::vector<CalleeNames> names_;
    std::unordered_map<std::string, std::uint32_t> index_;
};

// An argument whose fold found no text.
inline constexpr Text kNoFold = {UINT32_MAX, 0};

// Fills u.callees, u.folds and u.folded, in the order in which translate
// walks the unit's calls and arguments. `modules` and every unit it names
// must be alive; u.flow must be set. Read-only over every other unit.
void resolveForTranslate(PythonUnit& u, const ModuleIndex& modules, CalleeTable& table);

// Whether translate shows argument `a` as its fold: one entry of u.folds.
bool asksFold(const PythonUnit& u, const Argument& a);

}  // namespace scanner::python
