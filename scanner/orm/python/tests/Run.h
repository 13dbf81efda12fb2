// Runs the Python ORM front end over in-memory files and reads each
// statement's SQL back the way the host does, so that a case states the
// tables and uses it expects: "line via table:use ...".
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "scanner/frontend/FrontEnd.h"
#include "scanner/orm/python/FrontEnd.h"
#include "scanner/sqltext/SqlTables.h"

namespace scanner::orm::python {

// The statements of the last file, one line each. As in the scan, each
// unit is freed right after its translate, so that a chain of the last file
// that follows a helper or a model into another finds it in link's answers.
inline std::vector<std::string> ormTables(const std::vector<frontend::SourceFile>& files) {
    auto frontEnd = makePythonOrmFrontEnd();
    std::vector<std::unique_ptr<frontend::Unit>> units;
    std::vector<frontend::Unit*> raw;
    for (const frontend::SourceFile& file : files) {
        units.push_back(frontEnd->read(file));
        raw.push_back(units.back().get());
    }
    frontEnd->link(raw);
    std::vector<frontend::FileModel> models;
    for (auto& unit : units) {
        models.push_back(frontEnd->translate(*unit));
        if (!frontEnd->pointsIntoUnits()) unit.reset();
    }
    std::vector<std::string> out;
    for (const frontend::Statement& s : models.back().statements) {
        std::string line = std::to_string(s.line) + " " + s.via;
        for (const SqlTable& t : readSql(s.sql).tables) line += " " + t.name + ":" + accessName(t.access);
        out.push_back(line);
    }
    return out;
}

}  // namespace scanner::orm::python
