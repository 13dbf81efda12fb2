// Runs a front end over a few in-memory files as the scan would (read each,
// link all, translate each), for the tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/host/frontend/FrontEnd.h"
#include "tools/host/sql/SqlTables.h"

namespace host::mybatis::testing {

inline std::vector<frontend::FileModel> runFrontEnd(frontend::FrontEnd& frontEnd,
                                                     const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::unique_ptr<frontend::Unit>> units;
    std::vector<frontend::Unit*> raw;
    for (const auto& [path, text] : files) {
        units.push_back(frontEnd.read(frontend::SourceFile{path, text}));
        raw.push_back(units.back().get());
    }
    frontEnd.link(raw);
    std::vector<frontend::FileModel> models;
    for (auto& unit : units) models.push_back(frontEnd.translate(*unit));
    return models;
}

// The tables that the SQL reader finds in `sql`, comma-separated; "unparsed" when it does not parse.
inline std::string tablesOf(const std::string& sql) {
    const auto tables = host::sqlTables(sql);
    if (!tables) return "unparsed";
    std::string out;
    for (const std::string& t : *tables) out += (out.empty() ? "" : ",") + t;
    return out;
}

// A model's statements as "line: tables: sql" lines, and its warnings as "line: message".
inline std::vector<std::string> describe(const frontend::FileModel& model) {
    std::vector<std::string> lines;
    for (const auto& s : model.statements) {
        if (!s.sql.empty()) {
            lines.push_back(std::to_string(s.line) + ": " + tablesOf(s.sql) + ": " + s.sql);
        } else {
            lines.push_back(std::to_string(s.line) + ": type " + std::to_string(s.type) + " with " + std::to_string(s.nodes.size()) + " nodes");
        }
    }
    return lines;
}

inline std::vector<std::string> warningsOf(const frontend::FileModel& model) {
    std::vector<std::string> lines;
    for (const auto& w : model.warnings) lines.push_back(std::to_string(w.line) + ": " + w.message);
    return lines;
}

}  // namespace host::mybatis::testing
