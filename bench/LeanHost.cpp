/*
 * Presents a Program as the host interface and notes each interface call in the counters and the
 * digest. for_stmt and for_node move a single handle along the records and call back for each,
 * while children, tables, arguments, targets and roots are drawn from a pool by handOut and
 * returned by takeBack. A handle holds only an index, so every read goes to the program's arrays.
 * Statements from parse_sql have their own pool, which free_stmt refills. The Program is held by
 * reference and must outlive the host.
 */
#include "bench/LeanHost.h"

#include "sql/HostNumbers.h"

namespace bench {

// A node, a cursor over children or tables, a handed-out argument or target,
// or a root: all are a position in the program's node array.
class NodeHandle final : public INode {
public:
    NodeHandle(LeanHost* host, std::uint32_t index) : host_(host), index_(index) {}
    // Re-aims the handle in place: the walker's pointer stays the same while the node behind it
    // changes.
    void place(std::uint32_t index) { index_ = index; }
    std::uint32_t index() const { return index_; }

    std::string get_text() override {
        host_->note(Op::GetText, index_);
        return host_->program().strings[rec().text];
    }
    int get_kind() override {
        host_->note(Op::GetKind, index_);
        return rec().kind;
    }
    int get_subkind() override {
        host_->note(Op::GetSubkind, index_);
        return rec().subkind;
    }
    // A call designates its first argument.
    INode* get_target() override {
        host_->note(Op::GetTarget, index_);
        // Arguments lie directly behind their call, so the target of a call at index 7 is node 8.
        // Other nodes, and calls without arguments, give null.
        return rec().kind == vork::kCallKind && rec().extra > 0 ? host_->handOut(index_ + 1) : nullptr;
    }
    std::string get_package() override {
        host_->note(Op::GetPackage, index_);
        return host_->program().package;
    }
    std::string get_class() override {
        host_->note(Op::GetClass, index_);
        return host_->program().className;
    }
    INode* first_child() override {
        host_->note(Op::FirstChild, index_);
        return firstLinked();
    }
    int next_child(INode* cursor) override {
        host_->note(Op::NextChild, index_);
        return advance(cursor);
    }
    int release(INode* node) override {
        host_->note(Op::Release, index_);
        host_->takeBack(node);
        return 0;
    }
    int arg_count() override {
        host_->note(Op::ArgCount, index_);
        return rec().kind == vork::kCallKind ? rec().extra : 0;
    }
    INode* get_arg(int index) override {
        host_->note(Op::GetArg, index_);
        // The index is 1-based: for a call at node 7 with two arguments, 2 gives node 9, while 0
        // and 3 give null.
        if (rec().kind != vork::kCallKind || index < 1 || index > rec().extra) return nullptr;
        return host_->handOut(index_ + static_cast<std::uint32_t>(index));
    }
    INode* first_table() override {
        host_->note(Op::FirstTable, index_);
        return firstLinked();
    }
    int next_table(INode* cursor) override {
        host_->note(Op::NextTable, index_);
        return advance(cursor);
    }

private:
    const NodeRec& rec() const { return host_->rec(index_); }
    // A call's `first` is its arguments, which are not children.
    INode* firstLinked() {
        if (rec().kind == vork::kCallKind || rec().first == kNone) return nullptr;
        return host_->handOut(rec().first);
    }
    // Moves the cursor to its sibling, or returns 1 at the end. The cursor then still rests on the
    // last node and still counts as handed out, so the caller has to release it.
    int advance(INode* cursor) {
        auto* at = static_cast<NodeHandle*>(cursor);
        const std::uint32_t next = host_->rec(at->index_).next;
        if (next == kNone) return 1;
        at->place(next);
        return 0;
    }

    LeanHost* host_;
    std::uint32_t index_;
};

class StmtHandle final : public IStmt {
public:
    StmtHandle(LeanHost* host, StmtRec rec) : host_(host), rec_(rec) {}
    void place(StmtRec rec) { rec_ = rec; }

    int for_node(NodeCallback callback) override {
        host_->note(Op::ForNode, rec_.first);
        // An SQL statement has no nodes to visit; its root is reached through get_root.
        if (rec_.type == vork::kSqlStmtType) return 0;
        // Top-level nodes stay the host's: one handle on the stack serves them all.
        NodeHandle node(host_, rec_.first);
        int result = 0;
        // A failing callback does not end the loop. The remaining nodes are still visited, and -1
        // says that at least one of them failed.
        for (std::uint32_t at = rec_.first; at != kNone; at = host_->rec(at).next) {
            node.place(at);
            if (callback(&node) != 0) result = -1;
        }
        return result;
    }
    INode* get_root() override {
        host_->note(Op::GetRoot, rec_.first);
        return rec_.type == vork::kSqlStmtType && rec_.first != kNone ? host_->handOut(rec_.first) : nullptr;
    }
    int release_root(INode* root) override {
        host_->note(Op::ReleaseRoot, rec_.first);
        host_->takeBack(root);
        return 0;
    }
    int get_type() override {
        host_->note(Op::GetType, rec_.first);
        return rec_.type;
    }

private:
    LeanHost* host_;
    StmtRec rec_;
};

LeanHost::LeanHost(const Program& program) : program_(program) {}
// Defined here because the header only declares the handle classes, and unique_ptr needs the
// complete types to destroy them.
LeanHost::~LeanHost() = default;

// Clears the record only. The pools and the number of outstanding handles stay, since handles may
// still be in use.
void LeanHost::resetRecord() {
    digest_ = 0xcbf29ce484222325ULL;
    calls_ = 0;
    perOp_.fill(0);
}

// Reuses the handle returned last and allocates only when none is free. Handles are owned through
// unique_ptr, so growth of the vector leaves the pointers given out valid.
NodeHandle* LeanHost::handOut(std::uint32_t index) {
    ++outstanding_;
    if (free_.empty()) {
        handles_.push_back(std::make_unique<NodeHandle>(this, index));
        return handles_.back().get();
    }
    NodeHandle* handle = free_.back();
    free_.pop_back();
    handle->place(index);
    return handle;
}

// The node must come from handOut and be returned once: a second return would put the same handle
// in the free list twice and give it to two holders.
void LeanHost::takeBack(INode* node) {
    --outstanding_;
    free_.push_back(static_cast<NodeHandle*>(node));
}

int LeanHost::is_ready() {
    note(Op::IsReady, 0);
    return 1;
}

int LeanHost::for_stmt(StmtCallback callback) {
    note(Op::ForStmt, 0);
    // One handle serves all statements, so a callback must not keep the pointer after it returns.
    StmtHandle stmt(this, {});
    int result = 0;
    for (const StmtRec& rec : program_.stmts) {
        stmt.place(rec);
        if (callback(&stmt) != 0) result = -1;
    }
    return result;
}

IStmt* LeanHost::parse_sql(INode* arg, int ordinal) {
    const std::uint32_t index = static_cast<NodeHandle*>(arg)->index();
    // The shift binds tighter than the xor, so the ordinal fills the upper half: node 5 in
    // statement 2 is noted as 0x200000005. The same node under another ordinal thus changes the
    // digest.
    note(Op::ParseSql, static_cast<std::uint64_t>(index) ^ static_cast<std::uint64_t>(ordinal) << 32);
    const std::int32_t root = program_.nodes[index].extra;
    if (root < 0) return nullptr;
    // The record is given the SQL type, without which get_root would return null for it.
    const StmtRec rec{vork::kSqlStmtType, static_cast<std::uint32_t>(root)};
    if (freeParsed_.empty()) {
        parsed_.push_back(std::make_unique<StmtHandle>(this, rec));
        return parsed_.back().get();
    }
    StmtHandle* stmt = freeParsed_.back();
    freeParsed_.pop_back();
    stmt->place(rec);
    return stmt;
}

int LeanHost::free_stmt(IStmt* stmt) {
    note(Op::FreeStmt, 0);
    freeParsed_.push_back(static_cast<StmtHandle*>(stmt));
    return 0;
}

std::string LeanHost::get_language() {
    note(Op::GetLanguage, 0);
    return "English";
}

// The texts are not looked at; their first bytes go into the digest so that a
// walker that logs or reports the wrong text is told apart.
int LeanHost::write_log(const char* message, const char* detail, const char*, int) {
    // Going through unsigned char keeps a byte above 127 from being sign-extended over the upper
    // bits. "Table:" with "orders" is noted as 0x546F; an empty detail leaves the low byte 0.
    note(Op::WriteLog, static_cast<std::uint64_t>(static_cast<unsigned char>(message[0])) << 8 |
                           static_cast<unsigned char>(detail[0]));
    return 0;
}

int LeanHost::report_name(const char* name, int category) {
    note(Op::ReportName, static_cast<std::uint64_t>(static_cast<unsigned char>(name[0])) << 8 |
                             static_cast<std::uint64_t>(category));
    return 0;
}

int LeanHost::report_node(INode* node, int flag) {
    // The flag sits below the node's index: node 5 with flag 2 is noted as 0x502.
    note(Op::ReportNode, static_cast<std::uint64_t>(static_cast<NodeHandle*>(node)->index()) << 8 |
                             static_cast<std::uint64_t>(flag));
    return 0;
}

}  // namespace bench
