#include "scanner/go/Reader.h"

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/frontend/ParseBudget.h"
#include "scanner/frontend/ParseMemory.h"
#include "scanner/go/FileReader.h"
#include "scanner/go/ParsedRanges.h"

namespace scanner::go {
namespace {

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<GoUnit> readGo(const frontend::SourceFile& file) {
    auto unit = std::make_unique<GoUnit>();
    unit->path = file.path;
    unit->dir = folderOf(file.namedAs.empty() ? file.path : file.namedAs);
    const std::vector<TSRange> ranges = parsedRanges(file.text);
    goGrammar();  // built before the scope, as its query outlives it
    {
        const frontend::ParseScope scope;
        ThreadParser tp;
        if (!ranges.empty())
            ts_parser_set_included_ranges(tp.parser, ranges.data(), static_cast<std::uint32_t>(ranges.size()));
        TSTree* tree = frontend::parseWithinBudget(tp.parser, file.text);
        if (!tree) {
            unit->outOfTime = true;
            return unit;
        }
        GoFileReader(file.text, *unit, tp).file(ts_tree_root_node(tree));
        ts_tree_delete(tree);
    }
    // Every file's unit waits for link at once, and lives on until its own
    // translate: the vectors' growth slack would be paid by the whole program.
    unit->pool.shrink_to_fit();
    unit->exprs.shrink_to_fit();
    unit->exprTypes.shrink_to_fit();
    unit->namePositions.shrink_to_fit();
    unit->lists.shrink_to_fit();
    unit->sumParts.shrink_to_fit();
    unit->locals.shrink_to_fit();
    unit->globals.shrink_to_fit();
    unit->types.shrink_to_fit();
    unit->functions.shrink_to_fit();
    unit->assignments.shrink_to_fit();
    unit->statements.shrink_to_fit();
    for (Function& f : unit->functions) f.returns.shrink_to_fit();
    return unit;
}

}  // namespace scanner::go
