// read keeps each file's declarations and call paths, link resolves them all
// at once into each file's statements, translate hands those over.
#include "scanner/orm/go/GormFrontEnd.h"

#include "scanner/orm/go/GoUnit.h"
#include "scanner/orm/go/Link.h"

namespace scanner::orm::go {
namespace {

class GormFrontEnd : public frontend::FrontEnd {
public:
    std::string_view language() const override { return "gorm"; }
    bool accepts(std::string_view extension) const override { return extension == ".go"; }

    std::unique_ptr<frontend::Unit> read(const frontend::SourceFile& file) const override {
        auto unit = std::make_unique<GoUnit>();
        readGoFile(file, *unit);
        return unit;
    }

    void link(const std::vector<frontend::Unit*>& units) override {
        std::vector<GoUnit*> goUnits;
        for (frontend::Unit* u : units) {
            if (auto* g = dynamic_cast<GoUnit*>(u)) goUnits.push_back(g);
        }
        linkGorm(goUnits);
        // Only the statements are needed from here on.
        for (GoUnit* u : goUnits) {
            GoUnit kept;
            kept.statements = std::move(u->statements);
            kept.outOfTime = u->outOfTime;
            *u = std::move(kept);
        }
    }

    frontend::FileModel translate(frontend::Unit& unit) const override {
        frontend::FileModel model;
        auto& u = static_cast<GoUnit&>(unit);
        model.statements = std::move(u.statements);
        model.outOfTime = u.outOfTime;
        return model;
    }
};

}  // namespace

std::unique_ptr<frontend::FrontEnd> makeGormFrontEnd() { return std::make_unique<GormFrontEnd>(); }

}  // namespace scanner::orm::go
