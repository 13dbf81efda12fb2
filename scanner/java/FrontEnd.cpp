#include "scanner/java/FrontEnd.h"

#include "scanner/frontend/FreedMemory.h"
#include "scanner/frontend/Unresolved.h"
#include "scanner/java/Lower.h"
#include "scanner/java/Resolve.h"
#include "scanner/java/Reader.h"
#include "scanner/java/Translate.h"

namespace scanner::java {
namespace {

class JavaFrontEnd final : public frontend::FrontEnd {
public:
    std::string_view language() const override { return kLanguage; }
    bool accepts(std::string_view extension) const override { return extension == ".java"; }
    std::unique_ptr<frontend::Unit> read(const frontend::SourceFile& file) const override { return readJava(file); }
    void link(const std::vector<frontend::Unit*>& units) override {
        std::vector<JavaUnit*> java;
        java.reserve(units.size());
        // Every unit handed back here is one that read made.
        for (frontend::Unit* u : units) java.push_back(static_cast<JavaUnit*>(u));
        program_ = std::make_unique<Program>();
        if (threads_ == 1) {
            program_->link(java, threads_);
            // Folding the constants leaves every unit's Resolver memo behind, freed in
            // many small blocks among the ones that stay; handed back before lowering
            // grows, they do not add to the peak (the JDK's, one thread, by a twentieth).
            frontend::returnFreedMemory();
            flow_ = std::make_unique<values::Flow>();
            lowerProgram(*program_, java, calls_, *flow_, threads_);
        } else {
            // On several threads the peak comes in translate, whose first wave
            // hands the memos back, and a trim here would keep the other
            // threads waiting. The fold, one thread's work, runs beside the
            // flow's declarations: the JDK's link on 15 threads took 0.12 to
            // 0.17 s (median 0.146) in ten runs, against 0.14 to 0.23 (0.172).
            program_->linkTypes(java, threads_);
            flow_ = std::make_unique<values::Flow>();
            Program& program = *program_;
            lowerProgram(program, java, calls_, *flow_, threads_, [&program] { program.foldConstants(); });
        }
        Program::release(java, threads_);
    }
    frontend::FileModel translate(frontend::Unit& unit) const override {
        static const Program empty;
        return translateJava(program_ ? *program_ : empty, flow_.get(), static_cast<JavaUnit&>(unit));
    }
    void setSqlCalls(const frontend::SqlCalls* calls) override {
        own_ = calls ? frontend::ownSqlCalls(*calls, kLanguage) : frontend::SqlCalls{};
        calls_ = calls ? &own_ : nullptr;
    }
    void setThreads(unsigned threads) override { threads_ = threads; }
    std::vector<frontend::WrapperInfo> wrappers() const override {
        return flow_ ? javaWrappers(*flow_) : std::vector<frontend::WrapperInfo>{};
    }
    frontend::UnsettledTexts unsettledTexts() const override {
        if (!flow_) return {};
        return {flow_->unsettled().slots, flow_->unsettled().functions};
    }

private:
    std::unique_ptr<Program> program_;
    std::unique_ptr<values::Flow> flow_;
    frontend::SqlCalls own_;
    const frontend::SqlCalls* calls_ = nullptr;
    unsigned threads_ = 1;
};

}  // namespace

std::unique_ptr<frontend::FrontEnd> makeJavaFrontEnd() { return std::make_unique<JavaFrontEnd>(); }

}  // namespace scanner::java
