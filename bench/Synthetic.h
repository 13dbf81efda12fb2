// The synthetic inputs of the benchmarks: a program of a given size for the
// walk, with the function table that configures one call in ten, and a large
// function table file for the load and the lookup. Deterministic: the same
// size always gives the same program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/LeanHost.h"

namespace bench {

struct Rule {
    std::int32_t param = 0;
    std::string package;
    std::string className;
    std::int32_t flag = 0;
};

struct Entry {
    std::string code;
    std::vector<Rule> rules;
};

// Statements of nested containers (both subkinds), calls with arguments,
// other leaves and SQL-type statements, until the program holds `nodes`
// nodes or a few more (a statement is never cut).
Program walkProgram(std::size_t nodes);

// The function table for walkProgram: every tenth callee name, with rules
// that take each of the matcher's paths (SQL text, a flagged argument, a
// flagged target, an argument number beyond the call's).
std::vector<Entry> walkTable();

// `keys` distinct names with three rules each, in shuffled order.
std::vector<Entry> largeTable(std::size_t keys);
// Names of the same shape that largeTable(keys) does not hold, each falling
// between two that it holds (the table's names are even numbers, these odd).
std::vector<std::string> absentNames(std::size_t keys);

// The table as config.xml text.
std::string configXml(const std::vector<Entry>& table);

}  // namespace bench
