// The reference host's services object: it shows a ProgramModel to the
// plug-in as IStmt and INode objects, parses SQL with the PostgreSQL grammar,
// records what the plug-in reports and checks every hand-back in a ledger.
//
// Choices the contract leaves to the host: for_stmt and for_node go on after
// a callback fails and give -1 at the end; log lines go to standard error
// unless sent elsewhere; SQL that no grammar reads gives no root (type 16)
// or no statement (parse_sql), and the host says so once on standard error;
// table cursors stand on nodes of kind 0. Each report_name is paired with
// the table that a cursor's get_text served just before it, as the plug-in
// reports what it has just read.
// Single-threaded: every call comes from within the host's own call of execute.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "host/IHost.h"
#include "scanner/run/HandBackLedger.h"
#include "scanner/run/LogTally.h"
#include "scanner/model/ProgramModel.h"
#include "scanner/sqltext/SqlTables.h"

namespace scanner {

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
    Grammar grammar = Grammar::None;  // None: reported with no table served before it
};

// SQL that no grammar could read, told once per text.
struct UnparsedSql {
    std::uint32_t statement;  // 1-based ordinal
    std::int32_t line = 0;    // the argument's line when known; 0: the statement's
    std::string reason;       // the parser's message
    std::string text;         // the first 200 characters
};

// An SQL argument that is no SQL the host can read, and why: the front end
// knew no text for it, or its text leaves a table's name to run time.
enum class MissKind { NotKnownText, RuntimeTableName };

// "not a known text", "a table name built at run time".
const char* missName(MissKind kind);

struct SqlMiss {
    std::uint32_t statement;  // 1-based ordinal
    std::int32_t line = 0;    // the argument's line when known; 0: the statement's
    MissKind kind = MissKind::NotKnownText;
    std::string text;         // the first 200 characters of the text or of what the program wrote
};

// A text that a grammar read, for a statement's root or for parse_sql.
struct ParsedSqlRecord {
    std::uint32_t statement;  // 1-based ordinal
    std::int32_t line = 0;    // the argument's line when known; 0: the statement's
    Grammar grammar = Grammar::None;
    std::uint32_t tables = 0;  // table references it names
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
    std::vector<SqlMiss> misses;
    std::vector<ParsedSqlRecord> parsed;
    LogTally log;  // every write_log, wherever its lines went
};

// The longest piece of a program's text that a message or an UnparsedSql carries.
constexpr std::size_t kShownCharacters = 200;

// The first `characters` UTF-8 characters of `text` (a sequence is never cut).
std::string firstCharacters(std::string_view text, std::size_t characters = kShownCharacters);

class HostNode;
struct ParsedSql;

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
    // Where write_log's lines go: standard error by default; null drops them.
    // The host does not own `log`.
    void setLog(std::FILE* log) { log_ = log; }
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
    // Reads `sql` for the statement being walked (`line` and `column`: the
    // argument's, 0 when not known) and records it; null, after one line on
    // standard error and an UnparsedSql, when no grammar reads it.
    std::shared_ptr<const ParsedSql> readStatementSql(const std::string& sql, std::int32_t line, std::int32_t column);
    // The same for every text that an argument or statement may hold: one
    // reading with the tables of each text that a grammar reads (a table
    // that an earlier text named with the same access is not repeated); each
    // text that none reads is told as above. `unknownText`: nothing is read
    // and the argument is recorded as a miss.
    std::shared_ptr<const ParsedSql> readStatementTexts(const std::vector<std::string_view>& texts, bool unknownText,
                                                        std::int32_t line, std::int32_t column);
    // A table cursor's get_text served table `position` of `parsed`.
    void serveTable(std::shared_ptr<const ParsedSql> parsed, std::uint32_t position);

private:
    const ProgramModel& model_;
    std::size_t progressAbove_;
    HandBackLedger ledger_;
    RunRecord record_;
    std::unordered_map<std::string, std::uint32_t> nameIndex_;
    std::uint32_t ordinal_ = 0;
    std::int32_t sqlLine_ = 0;  // the line of the last SQL argument given to parse_sql in this statement
    INode* topNode_ = nullptr;
    std::FILE* log_ = stderr;
    std::shared_ptr<const ParsedSql> served_;  // what the last table get_text served, until report_name
    std::uint32_t servedPosition_ = 0;
    // (statement, line, column, hash of the text) of the texts already told as unparsed.
    std::set<std::tuple<std::uint32_t, std::int32_t, std::int32_t, std::size_t>> toldUnparsed_;

    // Tells a miss once per statement, place and text, as unparsed texts are.
    void tellMiss(MissKind kind, std::string_view text, std::int32_t line, std::int32_t column);
    // Where the statement being walked stands, for a message.
    std::string where(std::int32_t line) const;
};

}  // namespace scanner
