// A host for benchmarks that costs as little as a host can: the program lies
// in flat arrays laid out in walk order, node handles come from a free list
// (none is allocated once the pool has grown to the walk's depth), and the
// only record is a count and a running digest of the calls made, so that two
// walkers can be shown to make the same calls in the same order.
// Strings come back by value as the interface demands; the texts of the
// synthetic program are short enough to stay in the string's own buffer.
// Single-threaded, like the real host.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/IHost.h"

namespace bench {

constexpr std::uint32_t kNone = UINT32_MAX;  // no child, sibling or argument

// One node of the program. Children of a container, and the tables of a
// table root, are linked through `next`; the arguments of a call follow it.
struct NodeRec {
    std::int32_t kind = 0;
    std::int32_t subkind = 0;
    std::uint32_t text = 0;      // index into Program::strings
    std::uint32_t first = kNone;  // first child or table; a call's first argument
    std::uint32_t next = kNone;   // next sibling or table
    std::int32_t extra = 0;       // a call's argument count; an argument's SQL root, or -1 when unparsable
};

struct StmtRec {
    std::int32_t type = 0;
    std::uint32_t first = kNone;  // the first top-level node; the root for an SQL statement
};

struct Program {
    std::vector<NodeRec> nodes;   // the program's nodes, then the roots that parse_sql gives
    std::size_t programNodes = 0;  // how many of `nodes` belong to the program
    std::vector<StmtRec> stmts;
    std::vector<std::string> strings;
    std::string package;          // what every call's get_package gives
    std::string className;        // what every call's get_class gives
};

// The host's operations, for the call digest.
enum class Op : std::uint8_t {
    IsReady, ForStmt, ParseSql, FreeStmt, GetLanguage, WriteLog, ReportName, ReportNode,
    ForNode, GetRoot, ReleaseRoot, GetType,
    GetText, GetKind, GetSubkind, GetTarget, GetPackage, GetClass, FirstChild, NextChild,
    Release, ArgCount, GetArg, FirstTable, NextTable,
    Count
};

class NodeHandle;
class StmtHandle;

class LeanHost final : public IHost {
public:
    explicit LeanHost(const Program& program);
    ~LeanHost();
    LeanHost(const LeanHost&) = delete;
    LeanHost& operator=(const LeanHost&) = delete;

    int is_ready() override;
    int for_stmt(StmtCallback callback) override;
    IStmt* parse_sql(INode* arg, int ordinal) override;
    int free_stmt(IStmt* stmt) override;
    std::string get_language() override;
    int write_log(const char* message, const char* detail, const char* file, int line) override;
    int report_name(const char* name, int category) override;
    int report_node(INode* node, int flag) override;

    // Order-sensitive digest of every call and the object it was made on.
    std::uint64_t digest() const { return digest_; }
    std::uint64_t callCount() const { return calls_; }
    std::uint64_t count(Op op) const { return perOp_[static_cast<std::size_t>(op)]; }
    // Handles handed out and not yet handed back.
    std::size_t outstanding() const { return outstanding_; }
    void resetRecord();

    // For the handles.
    void note(Op op, std::uint64_t object) {
        ++calls_;
        ++perOp_[static_cast<std::size_t>(op)];
        digest_ = (digest_ ^ (static_cast<std::uint64_t>(op) << 56 ^ object)) * 0x100000001b3ULL;
    }
    const NodeRec& rec(std::uint32_t index) const { return program_.nodes[index]; }
    const Program& program() const { return program_; }
    NodeHandle* handOut(std::uint32_t index);
    void takeBack(INode* node);

private:
    const Program& program_;
    std::vector<std::unique_ptr<NodeHandle>> handles_;
    std::vector<NodeHandle*> free_;
    std::vector<std::unique_ptr<StmtHandle>> parsed_;
    std::vector<StmtHandle*> freeParsed_;
    std::size_t outstanding_ = 0;
    std::uint64_t digest_ = 0xcbf29ce484222325ULL;
    std::uint64_t calls_ = 0;
    std::array<std::uint64_t, static_cast<std::size_t>(Op::Count)> perOp_{};
};

}  // namespace bench
