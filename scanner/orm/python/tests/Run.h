// Runs the Python ORM front end over in-memory files and reads each
// statement's SQL back the way the host does, so that a case states the
// tables and uses it expects: "line via table:use ...".
#pragma once
#include <string>
#include <vector>

#include "scanner/frontend/RunFrontEnd.h"
#include "scanner/orm/python/FrontEnd.h"
#include "scanner/sqltext/SqlTables.h"

namespace scanner::orm::python {

// The statements of the last file, one line each.
inline std::vector<std::string> ormTables(const std::vector<frontend::SourceFile>& files) {
    auto frontEnd = makePythonOrmFrontEnd();
    const std::vector<frontend::FileModel> models = frontend::runFrontEnd(*frontEnd, files);
    std::vector<std::string> out;
    for (const frontend::Statement& s : models.back().statements) {
        std::string line = std::to_string(s.line) + " " + s.via;
        for (const SqlTable& t : readSql(s.sql).tables) line += " " + t.name + ":" + accessName(t.access);
        out.push_back(line);
    }
    return out;
}

}  // namespace scanner::orm::python
