// A host of our own for tests, fuzzing and benchmarks. It serves a program
// described in memory, records every call that the plug-in makes on it, in
// order, and keeps a ledger of every object that it hands out: each must come
// back exactly once, through the object that gave it out, and must not be used
// after that. Single-threaded, like the real host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/IHost.h"

namespace fake {

// A statement made from SQL text: the root that get_root gives and its tables.
struct Sql {
    bool nullRoot = false;
    int rootKind = 7;
    int rootSubkind = 246;
    std::vector<std::string> tables;
};

// One node of the program. `label` names it in the call record (the text when
// empty). A node with `null` set is handed out as a null pointer.
// Destroying a node never recurses, so a description of any depth can be
// dropped on any stack; copying one does recurse, so move deep ones.
struct Node {
    Node() = default;
    Node(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(const Node&) = default;
    Node& operator=(Node&&) = default;
    ~Node();

    std::string label;
    int kind = 0;
    int subkind = 0;
    std::string text;
    std::string package;
    std::string className;
    std::vector<Node> children;
    std::vector<Node> args;                // get_arg(1) is args[0]
    std::optional<int> argCount;           // arg_count when it differs from args.size()
    std::shared_ptr<Node> target;          // get_target; null when unset
    std::optional<Sql> sql;                // what parse_sql makes of this node; null when unset
    bool null = false;

    std::string name() const { return label.empty() ? text : label; }
};

struct Stmt {
    int type = 0;
    std::vector<Node> nodes;  // top-level nodes, offered through for_node
    Sql sql;                  // the root and tables of a statement of any type
};

struct Program {
    std::vector<Stmt> stmts;
    std::string language = "English";
    int ready = 1;
    bool swallowFailures = false;  // for_stmt and for_node give 0 although a callback failed
    int childEnd = 1;              // what next_child gives when no child is left
    int tableEnd = 1;              // what next_table gives when no table is left
    std::size_t rounds = 1;        // for_stmt offers the statements this many times over
    bool record = true;            // keep the call record (off for very long runs)
    bool swallowStmtFailures = false;  // for_stmt alone gives 0 although a callback failed
    // Nonzero: a call beyond this many ends the process with a message, so
    // that a plug-in caught in a loop fails its test instead of hanging it.
    std::size_t callLimit = 0;
};

struct LogLine {
    std::string message;
    std::string detail;
    std::string file;
    int line = 0;
};

// Shorthands for building programs.
Node call(std::string text, std::string package = "", std::string className = "");
Node container(int subkind, std::vector<Node> children, std::string label = "");
Node leaf(int kind, int subkind = 0, std::string label = "");
Node arg(std::string text, std::optional<Sql> sql = std::nullopt);
Sql tables(std::vector<std::string> names);
// A program of one statement (type 0) holding `nodes`.
Program oneStatement(std::vector<Node> nodes);
// `depth` containers, one inside the other, around `innermost`, built without
// recursion: labelled "level1" (outermost) to "level<depth>", of subkind 124 at
// odd levels and 235 at even ones.
Node nested(std::size_t depth, Node innermost);

// An order-sensitive digest of a sequence of call strings, for runs too long
// to record: equal sequences give equal values.
class CallDigest {
public:
    void add(const std::string& call);
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ull;
};

class FakeHost final : public IHost {
public:
    explicit FakeHost(Program program);
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    int is_ready() override;
    int for_stmt(StmtCallback callback) override;
    IStmt* parse_sql(INode* arg, int ordinal) override;
    int free_stmt(IStmt* stmt) override;
    std::string get_language() override;
    int write_log(const char* message, const char* detail, const char* file, int line) override;
    int report_name(const char* name, int category) override;
    int report_node(INode* node, int flag) override;

    // Every call made on the host and its objects, as "object.operation(args)".
    const std::vector<std::string>& calls() const;
    const std::vector<LogLine>& logs() const;
    std::vector<std::string> logMessages() const;
    // report_name calls as "name/category"; report_node calls as "label/flag".
    const std::vector<std::string>& reports() const;
    // Objects handed back twice, through the wrong object, used after their
    // hand-back, or still out; empty when every hand-back was right.
    std::vector<std::string> ledgerErrors() const;
    // Calls made so far, counted also when the record is off.
    std::size_t callCount() const;
    // Log lines with this message, counted also when the record is off.
    std::size_t logCount(const std::string& message) const;
    // The CallDigest of every call made, as calls() would show it, kept also
    // when the record is off.
    std::uint64_t callDigest() const;
    // Forgets the calls, log lines and reports recorded so far, and restarts
    // the digest and the log counts (not the ledger, not callCount).
    void clearRecord();

    struct Impl;  // the live objects and the ledger

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake
