// Read keeps each file's classes and chains, link maps the models of every
// file to their tables, translate gives one statement per chain that reaches
// a table.
#include "scanner/orm/python/FrontEnd.h"

#include "scanner/orm/python/Models.h"
#include "scanner/orm/python/Translate.h"
#include "scanner/orm/python/Unit.h"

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
        std::vector<const FileData*> files;
        for (frontend::Unit* u : units) {
            if (const auto* unit = dynamic_cast<const PyUnit*>(u)) files.push_back(&unit->data);
        }
        models_ = ModelIndex{};
        models_.build(files);
    }

    frontend::FileModel translate(frontend::Unit& unit) const override {
        frontend::FileModel model;
        const FileData& data = static_cast<const PyUnit&>(unit).data;
        model.statements = translateFile(data, models_);
        model.outOfTime = data.outOfTime;
        return model;
    }

    // Helpers and models of one file are followed from the chains of another.
    bool pointsIntoUnits() const override { return true; }

private:
    ModelIndex models_;
};

}  // namespace

std::unique_ptr<frontend::FrontEnd> makePythonOrmFrontEnd() { return std::make_unique<PythonOrmFrontEnd>(); }

}  // namespace scanner::orm::python
