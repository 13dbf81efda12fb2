// The read step's entry point: the parse, and one PythonFileReader over the
// tree. The module names come first, as relative imports are read against
// the file's package.
#include "scanner/python/Reader.h"

#include "scanner/frontend/ParseBudget.h"
#include "scanner/frontend/ParseMemory.h"
#include "scanner/python/FileReader.h"
#include "scanner/python/Grammar.h"
#include "scanner/python/ShownSource.h"

#include <tree_sitter/api.h>

#include <cstdint>
#include <memory>
#include <string>

namespace scanner::python {

// The suffix goes first, then slashes become dots: "./app/db/models.py" gives module
// "app.db.models" and package "app.db", while a top-level "main.py" gives "main" and an empty
// package.
void moduleNames(const std::string& path, std::string& module, std::string& package) {
    std::string p = path;
    while (p.rfind("./", 0) == 0) p.erase(0, 2);
    while (!p.empty() && p[0] == '/') p.erase(0, 1);
    if (p.size() >= 3 && p.compare(p.size() - 3, 3, ".py") == 0) p.resize(p.size() - 3);
    for (char& c : p)
        if (c == '/') c = '.';
    const bool init = p == "__init__" || (p.size() > 9 && p.compare(p.size() - 9, 9, ".__init__") == 0);
    if (init) {
        // ".__init__" is nine characters, so "app.db.__init__" (15) is cut to "app.db" (6). A bare
        // "__init__" has eight and leaves both names empty, which ModuleIndex then skips.
        p.resize(p.size() >= 9 ? p.size() - 9 : 0);
        module = p;
        package = p;
        return;
    }
    module = p;
    const std::size_t cut = p.rfind('.');
    package = cut == std::string::npos ? std::string() : p.substr(0, cut);
}

std::unique_ptr<PythonUnit> readPython(const frontend::SourceFile& file) {
    auto unit = std::make_unique<PythonUnit>();
    unit->path = file.path;
    moduleNames(file.namedAs.empty() ? file.path : file.namedAs, unit->module, unit->package);
    const Grammar& g = grammar();  // built before the scope, as it outlives it
    struct ParserDeleter {
        void operator()(TSParser* p) const { ts_parser_delete(p); }
    };
    {
        const frontend::ParseScope scope;
        // Declared after the scope, so the parser is deleted while the scope is still active.
        const std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
        ts_parser_set_language(parser.get(), g.language);
        TSTree* tree = frontend::parseWithinBudget(parser.get(), file.text);
        // Without a tree the unit has its path and names but no scopes, so later lookups must
        // expect an empty scope list.
        if (!tree) {
            unit->outOfTime = true;
            return unit;
        }
        {
            // The inner block ends the reader before ts_tree_delete, since the root node it walks
            // points into the tree.
            PythonFileReader reader(*unit, file.text);
            reader.run(ts_tree_root_node(tree));
        }
        ts_tree_delete(tree);
    }
    keepShownSource(*unit, file.text);
    return unit;
}

}  // namespace scanner::python
