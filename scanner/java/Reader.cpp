// The read step's entry point: the parser, the parse, and the unit
// trimmed for the wait until link. The walk itself is JavaFileReader's
// (FileReader.h and the Read*.cpp files, one per part of the language).
#include "scanner/java/Reader.h"

#include <tree_sitter/api.h>

#include "scanner/frontend/ParseBudget.h"
#include "scanner/frontend/ParseMemory.h"
#include "scanner/frontend/SyntaxNodes.h"
#include "scanner/java/FileReader.h"
#include "scanner/java/Grammar.h"

namespace scanner::java {

std::unique_ptr<JavaUnit> readJava(const frontend::SourceFile& file) {
    auto unit = std::make_unique<JavaUnit>();
    unit->path = file.path;
    const TSLanguage* language = grammar().language;  // its query outlives every scope
    struct ParserDeleter {
        void operator()(TSParser* p) const { ts_parser_delete(p); }
    };
    // A parser of the file's own: its stacks regrow in the scope's pages.
    const frontend::ParseScope scope;
    const std::unique_ptr<TSParser, ParserDeleter> owned(ts_parser_new());
    ts_parser_set_language(owned.get(), language);
    TSParser* parser = owned.get();
    TSTree* tree = frontend::parseWithinBudget(parser, file.text);
    unit->outOfTime = tree == nullptr;
    if (tree) {
        const TSNode root = ts_tree_root_node(tree);
        unit->syntaxErrors = ts_node_has_error(root);
        unit->firstErrorLine = frontend::firstErrorLine(root);
        {
            JavaFileReader reader(file, *unit);
            reader.program(root);
        }
        ts_tree_delete(tree);
        // Every file's unit waits for link at once: the vectors' growth slack
        // would be two fifths of their memory.
        unit->syms.shrink_to_fit();
        unit->parts.shrink_to_fit();
        unit->locals.shrink_to_fit();
        unit->fixups.shrink_to_fit();
        unit->nodes.shrink_to_fit();
        unit->statements.shrink_to_fit();
        unit->pool.shrink_to_fit();
    }
    return unit;
}

}  // namespace scanner::java
