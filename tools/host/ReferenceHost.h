// The reference host's services object: it shows a ProgramModel to the
// plug-in as IStmt and INode objects, parses SQL with the PostgreSQL grammar,
// records what the plug-in reports and checks every hand-back in a ledger.
//
// Choices the contract leaves to the host: for_stmt and for_node go on after
// a callback fails and give -1 at the end; log lines go to standard error;
// a type-16 statement whose SQL does not parse has no root (and the host says
// so on standard error); table cursors stand on nodes of kind 0.
// Single-threaded: every call comes from within the host's own call of execute.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/IHost.h"
#include "tools/host/HandBackLedger.h"
#include "tools/host/ProgramModel.h"
#include "tools/host/sql/SqlTables.h"

namespace host {

constexpr int kTableRootKind = 7;
constexpr int kTableRootSubkind = 246;
constexpr int kTableNodeKind = 0;

struct TableReport {
    std::uint32_t name;       // index into RunRecord::names
    std::int32_t category;
    std::uint32_t statement;  // 1-based ordinal
    Access access = Access::Unknown;
    std::int32_t line = 0;    // the SQL argument's line when known; 0: the statement's
    std::int32_t column = 0;
};

// SQL that no grammar could read, told once per text.
struct UnparsedSql {
    std::uint32_t statement;  // 1-based ordinal
    std::int32_t line = 0;    // the argument's line when known; 0: the statement's
    std::string reason;       // the parser's message
    std::string text;         // the first 200 characters
};

struct FlagReport {
    std::int32_t flag;
    std::uint32_t statement;
    std::int32_t kind;
    std::int32_t subkind;
    std::string text;
};

// What the plug-in reported during the runs.
struct RunRecord {
    std::vector<std::string> names;  // distinct table names, in order of first report
    std::vector<TableReport> tables;
    std::vector<FlagReport> flags;
    std::vector<UnparsedSql> unparsed;
};

class HostNode;

class ReferenceHost final : public IHost {
public:
    // `model` must outlive the host. A progress line goes to standard error
    // every tenth of the way through a model of more than `progressAbove` statements.
    explicit ReferenceHost(const ProgramModel& model, std::size_t progressAbove = 10000);

    int is_ready() override;
    int for_stmt(StmtCallback callback) override;
    IStmt* parse_sql(INode* arg, int ordinal) override;
    int free_stmt(IStmt* stmt) override;
    std::string get_language() override;
    int write_log(const char* message, const char* detail, const char* file, int line) override;
    int report_name(const char* name, int category) override;
    int report_node(INode* node, int flag) override;

    const RunRecord& record() const { return record_; }
    // Hand-back faults of all runs so far, loans still out included.
    std::vector<std::string> faults() const { return ledger_.faults(); }
    // "statement 3 (src/a.java:12)"
    std::string describe(std::uint32_t ordinal) const;

    // For the host's own objects.
    const ProgramModel& model() const { return model_; }
    HandBackLedger& ledger() { return ledger_; }
    std::uint32_t ordinal() const { return ordinal_; }
    // The node behind `face` when the plug-in may use it now (lent, or a
    // top-level node being walked); records a fault for `use` and gives null otherwise.
    HostNode* liveNode(INode* face, const char* use);
    void setTopNode(INode* node) { topNode_ = node; }

private:
    const ProgramModel& model_;
    std::size_t progressAbove_;
    HandBackLedger ledger_;
    RunRecord record_;
    std::unordered_map<std::string, std::uint32_t> nameIndex_;
    std::uint32_t ordinal_ = 0;
    std::int32_t sqlLine_ = 0;  // the line of the last SQL argument given to parse_sql in this statement
    INode* topNode_ = nullptr;
};

}  // namespace host
