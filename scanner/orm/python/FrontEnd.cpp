// Read keeps each file's classes and chains; link maps the models of every
// file to their tables and, while every file is there to follow helpers
// into, finds each file's statements (one per chain that reaches a table),
// then drops the chains; translate hands a file's statements over.
#include "scanner/orm/python/FrontEnd.h"

#include "scanner/orm/python/Models.h"
#include "scanner/orm/python/Translate.h"
#include "scanner/orm/python/Unit.h"

#include "scanner/frontend/Parallel.h"

#include <stdexcept>

namespace scanner::orm::python {
namespace {

class PythonOrmFrontEnd : public frontend::FrontEnd {
public:
    std::string_view language() const override { return "python-orm"; }
    bool accepts(std::string_view extension) const override { return extension == ".py"; }
    std::size_t parseWeight() const override { return frontend::kPythonParseWeight; }

    std::unique_ptr<frontend::Unit> read(const frontend::SourceFile& file) const override {
        auto unit = std::make_unique<PyUnit>();
        unit->data = readFile(file);
        return unit;
    }

    void link(const std::vector<frontend::Unit*>& units) override {
        std::vector<PyUnit*> python;
        std::vector<const FileData*> files;
        for (frontend::Unit* u : units) {
            if (auto* unit = dynamic_cast<PyUnit*>(u)) {
                python.push_back(unit);
                files.push_back(&unit->data);
            }
        }
        {
            ModelIndex models;
            models.build(files);
            frontend::forEachIndex(python.size(), threads_, [&](std::size_t i) {
                try {
                    python[i]->statements = translateFile(python[i]->data, models);
                } catch (...) {
                    python[i]->failed = true;
                }
            });
        }
        for (PyUnit* u : python) {
            const bool outOfTime = u->data.outOfTime;
            u->data = FileData{};
            u->data.outOfTime = outOfTime;
        }
    }

    void setThreads(unsigned threads) override { threads_ = threads; }

    frontend::FileModel translate(frontend::Unit& unit) const override {
        auto& u = static_cast<PyUnit&>(unit);
        if (u.failed) throw std::runtime_error("python-orm: the file's chains could not be followed");
        frontend::FileModel model;
        model.statements = std::move(u.statements);
        model.outOfTime = u.data.outOfTime;
        return model;
    }

private:
    unsigned threads_ = 1;
};

}  // namespace

std::unique_ptr<frontend::FrontEnd> makePythonOrmFrontEnd() { return std::make_unique<PythonOrmFrontEnd>(); }

}  // namespace scanner::orm::python
