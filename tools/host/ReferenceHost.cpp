/*
 * Plays the host for a plug-in over a program model: it offers the model's statements one by one
 * and records the tables and flagged nodes that the plug-in reports. for_stmt sets the current
 * ordinal, which parse_sql checks its argument against and which is stored with each report.
 * Objects lent to the plug-in are entered in a ledger, and a node that is passed back is looked up
 * before use. parse_sql also notes the line of its SQL, which the table reports that follow carry.
 */
#include "tools/host/ReferenceHost.h"

#include <cstdio>

#include "tools/host/HostObjects.h"
#include "tools/host/sql/SqlTables.h"

namespace host {
namespace {

constexpr const char* kLanguage = "English";
constexpr std::size_t kProgressSteps = 10;

const char* orEmpty(const char* text) { return text == nullptr ? "(null)" : text; }

}  // namespace

ReferenceHost::ReferenceHost(const ProgramModel& model, std::size_t progressAbove)
    : model_(model), progressAbove_(progressAbove), ledger_([this](std::uint32_t n) { return describe(n); }) {}

std::string ReferenceHost::describe(std::uint32_t ordinal) const {
    // Ordinals start at 1, so 0 stands for no statement, and the index below is one less.
    if (ordinal == 0 || ordinal > model_.statements.size()) return "outside any statement";
    const ModelStatement& s = model_.statements[ordinal - 1];
    return "statement " + std::to_string(ordinal) + " (" + std::string(model_.text(s.file)) + ":" +
           std::to_string(s.line) + ")";
}

int ReferenceHost::is_ready() { return 1; }

int ReferenceHost::for_stmt(StmtCallback callback) {
    const std::size_t total = model_.statements.size();
    // Rounds up, so at most ten lines are printed: 25 statements give a step of 3, with lines at
    // 3, 6 and so on to 24, then 25. A step of 0 turns progress off.
    const std::size_t step = total > progressAbove_ ? (total + kProgressSteps - 1) / kProgressSteps : 0;
    int result = 0;
    for (std::size_t i = 0; i < total; ++i) {
        ordinal_ = static_cast<std::uint32_t>(i + 1);
        sqlLine_ = 0;
        ModelStatementView statement(*this, model_.statements[i]);
        // As with for_node, a failed statement does not end the run.
        if (callback(&statement) != 0) result = -1;
        ledger_.sweep();
        if (step != 0 && (ordinal_ % step == 0 || ordinal_ == total)) {
            std::fprintf(stderr, "virodu-host: %u of %zu statements\n", ordinal_, total);
            std::fflush(stderr);
        }
    }
    ordinal_ = 0;
    return result;
}

HostNode* ReferenceHost::liveNode(INode* face, const char* use) {
    if (face != nullptr && face == topNode_) return static_cast<HostNode*>(face);
    if (HostObject* lent = ledger_.out(face)) {
        // The ledger also holds objects that are not nodes, such as parsed statements; the cast
        // gives null for those and the use is recorded as a fault.
        if (auto* node = dynamic_cast<HostNode*>(lent)) return node;
    }
    ledger_.fault(std::string(use) + " was given a node that the plug-in does not hold, in " + describe(ordinal_));
    return nullptr;
}

IStmt* ReferenceHost::parse_sql(INode* arg, int ordinal) {
    // A wrong ordinal is recorded but the parse goes on. The sign is tested first, since -1 would
    // turn into a large unsigned number.
    if (ordinal < 0 || static_cast<std::uint32_t>(ordinal) != ordinal_) {
        ledger_.fault("parse_sql was given ordinal " + std::to_string(ordinal) + " while walking " +
                      describe(ordinal_));
    }
    HostNode* node = liveNode(arg, "parse_sql");
    if (node == nullptr) return nullptr;
    std::string sql = node->text();
    // The plug-in reports a parsed statement's tables before it parses the next one.
    sqlLine_ = node->line();
    auto tables = sqlTables(sql);
    if (!tables) return nullptr;
    auto statement = std::make_unique<ParsedStatement>(
        *this, std::move(sql), std::make_shared<const std::vector<std::string>>(std::move(*tables)));
    // Taken before the move, which leaves `statement` empty.
    IStmt* face = statement.get();
    ledger_.lend(std::move(statement), face, this, Loan::ParsedStatement, ordinal_);
    return face;
}

int ReferenceHost::free_stmt(IStmt* stmt) { return ledger_.takeBack(stmt, this, "free_stmt") ? 0 : -1; }

std::string ReferenceHost::get_language() { return kLanguage; }

int ReferenceHost::write_log(const char* message, const char* detail, const char* file, int line) {
    std::fprintf(stderr, "%s | %s | %s:%d\n", orEmpty(message), orEmpty(detail), orEmpty(file), line);
    return 0;
}

int ReferenceHost::report_name(const char* name, int category) {
    const std::string text = orEmpty(name);
    // The index is the size before the name is added, so it fits the push_back below. A name
    // reported twice has one entry in names and two in tables.
    const auto [it, added] = nameIndex_.try_emplace(text, static_cast<std::uint32_t>(record_.names.size()));
    if (added) record_.names.push_back(text);
    record_.tables.push_back(TableReport{it->second, category, ordinal_, Access::Unknown, sqlLine_});
    return 0;
}

int ReferenceHost::report_node(INode* node, int flag) {
    // The plug-in releases the node as soon as this returns: copy what is shown.
    HostNode* n = liveNode(node, "report_node");
    if (n == nullptr) return -1;
    record_.flags.push_back(FlagReport{flag, ordinal_, n->kind(), n->subkind(), n->text()});
    return 0;
}

}  // namespace host
