/*
 * Serves a program held in memory through the host interfaces and keeps a ledger of the objects it
 * gives the plug-in. FakeHost passes stack-made statements and nodes to the callbacks; whatever
 * the plug-in then asks for is built on the heap and entered in the ledger under its giver. The
 * calls on these objects first pass through record, which counts, digests and optionally stores
 * them. A misuse is noted as an error and the run goes on, so ledgerErrors is best read once the
 * plug-in has finished.
 */
#include "tests/support/FakeHost.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>

namespace fake {

Node call(std::string text, std::string package, std::string className) {
    Node n;
    n.kind = 14;
    n.text = std::move(text);
    n.package = std::move(package);
    n.className = std::move(className);
    return n;
}

Node container(int subkind, std::vector<Node> children, std::string label) {
    Node n;
    n.kind = 7;
    n.subkind = subkind;
    // Without a label the node is named after its subkind, so container(124, {}) appears in the
    // call record as "box124".
    n.label = label.empty() ? "box" + std::to_string(subkind) : std::move(label);
    n.children = std::move(children);
    return n;
}

Node leaf(int kind, int subkind, std::string label) {
    Node n;
    n.kind = kind;
    n.subkind = subkind;
    n.label = label.empty() ? "leaf" + std::to_string(kind) : std::move(label);
    return n;
}

Node arg(std::string text, std::optional<Sql> sql) {
    Node n;
    n.text = std::move(text);
    n.sql = std::move(sql);
    return n;
}

Program oneStatement(std::vector<Node> nodes) {
    Program program;
    Stmt stmt;
    stmt.nodes = std::move(nodes);
    program.stmts.push_back(std::move(stmt));
    return program;
}

Sql tables(std::vector<std::string> names) {
    Sql s;
    s.tables = std::move(names);
    return s;
}

Node::~Node() {
    // This early return ends the recursion: nodes emptied by detach below are destroyed through it
    // at once.
    if (children.empty() && args.empty() && target == nullptr) return;
    // Every descendant is moved into one flat list before it is destroyed, so
    // that each destructor below finds a node with nothing under it.
    std::vector<Node> pending;
    // Moves whatever hangs directly under n to the end of pending. The emptied shells left in the
    // vectors are then cleared, and each of their destructors takes the early return.
    const auto detach = [&pending](Node& n) {
        for (Node& child : n.children) pending.push_back(std::move(child));
        for (Node& a : n.args) pending.push_back(std::move(a));
        n.children.clear();
        n.args.clear();
        // A target that other nodes still share must stay intact, so its contents are taken only
        // when this is the last reference; otherwise the reset below just drops one count.
        if (n.target != nullptr && n.target.use_count() == 1) pending.push_back(std::move(*n.target));
        n.target.reset();
    };
    detach(*this);
    while (!pending.empty()) {
        // The node is moved out before pop_back because detach pushes onto pending, and a
        // reference into the vector could dangle when it grows.
        Node n = std::move(pending.back());
        pending.pop_back();
        detach(n);
    }
}

Node nested(std::size_t depth, Node innermost) {
    Node current = std::move(innermost);
    // Builds from the inside out: with depth 3, level3 (124) wraps innermost, level2 (235) wraps
    // that, and level1 (124) comes last and is returned. A depth of 0 gives back innermost
    // unchanged.
    for (std::size_t level = depth; level >= 1; --level) {
        Node box = container(level % 2 == 1 ? 124 : 235, {}, "level" + std::to_string(level));
        // The child is moved in after the box is made, since passing it in a braced list would
        // copy it, and copying a deep node recurses.
        box.children.push_back(std::move(current));
        current = std::move(box);
    }
    return current;
}

void CallDigest::add(const std::string& call) {
    // FNV-1a over the bytes, with a separator so that ["ab","c"] and ["a","bc"] differ.
    constexpr std::uint64_t kPrime = 1099511628211ull;
    const char* bytes = call.data();  // indexed: iterators are slow in unoptimised builds
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the upper bits of the value. The product wraps modulo 2^64.
    for (std::size_t i = 0; i < call.size(); ++i) value_ = (value_ ^ static_cast<unsigned char>(bytes[i])) * kPrime;
    value_ = (value_ ^ 0xFFu) * kPrime;
}

namespace {

constexpr std::size_t kGraveyardSize = 4096;  // handed-back objects kept to catch late use

// Common base that lets one map own nodes and statements alike, and whose address identifies an
// object in the ledger. The dead flag is set by bury.
class Object {
public:
    virtual ~Object() = default;
    bool dead = false;
};

}  // namespace

struct FakeHost::Impl {
    // Live objects keep raw pointers to nodes and Sql values inside this program, so it must not
    // be changed or moved once the first of them exists.
    Program program;
    std::vector<std::string> calls;
    std::vector<LogLine> logs;
    std::vector<std::string> reports;
    std::vector<std::string> errors;
    std::size_t callCount = 0;
    std::size_t parsedCount = 0;
    CallDigest digest;
    std::map<std::string, std::size_t> logCounts;

    // The ledger entry of one object. The label is fixed when the object is handed out, while a
    // child cursor's own label changes as it advances.
    struct Out {
        const Object* giver;
        std::string label;
    };
    std::map<const Object*, Out> out;                     // handed out and not yet back
    std::map<const Object*, std::unique_ptr<Object>> live;  // alive objects that the host owns
    std::deque<std::unique_ptr<Object>> graveyard;
    Object hostToken;  // the giver of parsed statements

    void record(const std::string& object, const std::string& what) {
        // The count rises before the check, so a callLimit of 3 lets three calls through and the
        // fourth ends the process. Counting and digesting do not depend on program.record.
        ++callCount;
        std::string call = object + "." + what;
        if (program.callLimit != 0 && callCount > program.callLimit) abortLooping(call);
        digest.add(call);
        if (program.record) calls.push_back(std::move(call));
    }

    [[noreturn]] void abortLooping(const std::string& call) const {
        std::fprintf(stderr, "fake host: more than %zu calls, the last %s: the plug-in seems to loop\n",
                     program.callLimit, call.c_str());
        for (std::size_t i = 0; i < errors.size() && i < 10; ++i) std::fprintf(stderr, "  %s\n", errors[i].c_str());
        std::abort();
    }

    // Only notes the misuse and lets the call continue. That works because a buried object stays
    // in memory while the graveyard holds it.
    void checkAlive(const Object* o, const std::string& label, const char* operation) {
        if (o->dead) errors.push_back(label + "." + operation + " after its hand-back");
    }

    template <typename T>
    T* adopt(std::unique_ptr<T> object, const Object* giver, std::string label) {
        T* raw = object.get();
        if (giver != nullptr) out[raw] = Out{giver, std::move(label)};
        live[raw] = std::move(object);
        return raw;
    }

    // Ends an object's life without freeing it yet: it is marked dead and kept, and once more than
    // 4096 are held the oldest is freed.
    void bury(const Object* o) {
        auto it = live.find(o);
        if (it == live.end()) return;
        it->second->dead = true;
        graveyard.push_back(std::move(it->second));
        live.erase(it);
        if (graveyard.size() > kGraveyardSize) graveyard.pop_front();
    }

    // A hand-back of `object` through `through`; wrong ones go to the errors.
    void takeBack(const Object* through, const std::string& throughLabel, const Object* object,
                  const char* operation) {
        auto it = out.find(object);
        // A null object ends up here as well, since it has no entry. So do the top-level nodes of
        // for_node, which live on the stack and are not in the ledger.
        if (it == out.end()) {
            errors.push_back(throughLabel + "." + operation + ": object handed back twice or never handed out");
            return;
        }
        if (it->second.giver != through) {
            errors.push_back(throughLabel + "." + operation + "(" + it->second.label +
                             "): handed back through an object that did not give it out");
        }
        // The entry is closed even when the wrong giver was used, so that one mistake yields one
        // error and not a second "never handed back".
        out.erase(it);
        bury(object);
    }
};

namespace {

using Impl = FakeHost::Impl;

// A node object: a top-level node, a child cursor, a target or argument, a
// statement's root or a table cursor.
class LiveNode final : public Object, public INode {
public:
    // Plain and ChildCursor objects stand on a program node and use node_; Root and TableCursor
    // objects read sql_ and leave node_ null.
    enum class Role { Plain, ChildCursor, Root, TableCursor };

    LiveNode(Impl& impl, Role role, const Node* node) : impl_(impl), role_(role), node_(node) {}
    // Starts on the first sibling, so the vector must not be empty; first_child checks this before
    // calling.
    LiveNode(Impl& impl, const std::vector<Node>* siblings)
        : impl_(impl), role_(Role::ChildCursor), node_(&(*siblings)[0]), siblings_(siblings) {}
    LiveNode(Impl& impl, Role role, const Sql* sql) : impl_(impl), role_(role), sql_(sql) {}

    // The program node that this object stands on; null for roots and table cursors.
    const Node* description() const { return role_ == Role::Plain || role_ == Role::ChildCursor ? node_ : nullptr; }

    // A child cursor is named after the child it stands on now, so the same cursor appears under
    // different names in the call record as it moves.
    std::string label() const {
        switch (role_) {
            case Role::Root: return "root";
            case Role::TableCursor: return "tables";
            default: return node_->name();
        }
    }

    std::string get_text() override {
        enter("get_text()");
        if (role_ == Role::TableCursor) return sql_->tables[index_];
        return role_ == Role::Root ? std::string() : node_->text;
    }
    int get_kind() override {
        enter("get_kind()");
        if (role_ == Role::Root) return sql_->rootKind;
        return role_ == Role::TableCursor ? 0 : node_->kind;
    }
    int get_subkind() override {
        enter("get_subkind()");
        if (role_ == Role::Root) return sql_->rootSubkind;
        return role_ == Role::TableCursor ? 0 : node_->subkind;
    }
    INode* get_target() override {
        enter("get_target()");
        // A null result opens no ledger entry, so the plug-in has nothing to release. Otherwise
        // each call makes a new object that needs its own release, even for the same target.
        if (!hasNode() || node_->target == nullptr || node_->target->null) return nullptr;
        return handOut(std::make_unique<LiveNode>(impl_, Role::Plain, node_->target.get()), node_->target->name());
    }
    std::string get_package() override {
        enter("get_package()");
        return hasNode() ? node_->package : std::string();
    }
    std::string get_class() override {
        enter("get_class()");
        return hasNode() ? node_->className : std::string();
    }
    INode* first_child() override {
        enter("first_child()");
        if (!hasNode() || node_->children.empty()) return nullptr;
        return handOut(std::make_unique<LiveNode>(impl_, &node_->children), "cursor of " + label());
    }
    int next_child(INode* cursor) override {
        auto* c = dynamic_cast<LiveNode*>(cursor);
        // The name is taken before the cursor moves, so the record shows the child being left, not
        // the one reached.
        enter("next_child(" + nameOf(c) + ")");
        // The count test must come before out[c], which would otherwise insert an empty entry for
        // an unknown cursor. A cursor from another node or one already released is refused here.
        if (c == nullptr || c->role_ != Role::ChildCursor || impl_.out.count(c) == 0 ||
            impl_.out[c].giver != this) {
            impl_.errors.push_back(label() + ".next_child: not a child cursor of this node");
            return impl_.program.childEnd;
        }
        if (c->ended_) impl_.errors.push_back(label() + ".next_child(" + c->label() + "): cursor advanced past its end");
        // With three children, first_child stands on index 0, two calls return 0 and move to 1 and
        // 2, and the third returns childEnd. The cursor then stays on the last child but is marked
        // ended.
        if (c->index_ + 1 >= c->siblings_->size()) {
            c->ended_ = true;
            return impl_.program.childEnd;
        }
        ++c->index_;
        c->node_ = &(*c->siblings_)[c->index_];
        return 0;
    }
    int release(INode* node) override {
        auto* n = dynamic_cast<LiveNode*>(node);
        // The check for an ended cursor looks at the object the call is made on, here the parent,
        // so releasing a cursor after its end is no error.
        enter("release(" + nameOf(n) + ")");
        impl_.takeBack(this, label(), n, "release");
        return 0;
    }
    int arg_count() override {
        enter("arg_count()");
        if (!hasNode()) return 0;
        // An explicit argCount may disagree with args: with argCount 3 and one argument,
        // get_arg(2) still returns null.
        return node_->argCount ? *node_->argCount : static_cast<int>(node_->args.size());
    }
    INode* get_arg(int index) override {
        enter("get_arg(" + std::to_string(index) + ")");
        // Indexes start at 1. Values below 1 are rejected before the cast, which would turn a
        // negative index into a huge unsigned one.
        if (!hasNode() || index < 1 || static_cast<std::size_t>(index) > node_->args.size()) return nullptr;
        const Node* a = &node_->args[static_cast<std::size_t>(index) - 1];
        if (a->null) return nullptr;
        return handOut(std::make_unique<LiveNode>(impl_, Role::Plain, a), a->name());
    }
    INode* first_table() override {
        enter("first_table()");
        if (role_ != Role::Root || sql_->tables.empty()) return nullptr;
        return handOut(std::make_unique<LiveNode>(impl_, Role::TableCursor, sql_), "tables");
    }
    int next_table(INode* cursor) override {
        auto* c = dynamic_cast<LiveNode*>(cursor);
        enter("next_table(" + nameOf(c) + ")");
        // Since the giver must be this root, the cursor and the root share the same sql_, and the
        // bound below can be read from either.
        if (c == nullptr || c->role_ != Role::TableCursor || impl_.out.count(c) == 0 || impl_.out[c].giver != this) {
            impl_.errors.push_back(label() + ".next_table: not a table cursor of this root");
            return impl_.program.tableEnd;
        }
        if (c->ended_) impl_.errors.push_back(label() + ".next_table: cursor advanced past its end");
        if (c->index_ + 1 >= sql_->tables.size()) {
            c->ended_ = true;
            return impl_.program.tableEnd;
        }
        ++c->index_;
        return 0;
    }

private:
    bool hasNode() const { return role_ == Role::Plain || role_ == Role::ChildCursor; }

    std::string nameOf(const LiveNode* n) const { return n == nullptr ? "?" : n->label(); }

    // Runs first in each interface method. It reports use after hand-back and use of an ended
    // cursor, then records the call whether or not it was in order.
    void enter(const std::string& what) {
        impl_.checkAlive(this, label(), what.c_str());
        if (ended_) impl_.errors.push_back(label() + "." + what + " on a cursor after its end");
        impl_.record(label(), what);
    }

    // Makes this node the giver, so the object has to come back through release on this same node.
    INode* handOut(std::unique_ptr<LiveNode> node, std::string label) {
        return impl_.adopt(std::move(node), this, std::move(label));
    }

    Impl& impl_;
    Role role_;
    const Node* node_ = nullptr;
    const std::vector<Node>* siblings_ = nullptr;
    const Sql* sql_ = nullptr;
    std::size_t index_ = 0;
    bool ended_ = false;  // a cursor whose next_child or next_table has said that nothing is left
};

// A statement of the program (given to the callback) or one made by parse_sql.
class LiveStmt final : public Object, public IStmt {
public:
    LiveStmt(Impl& impl, std::string label, int type, const std::vector<Node>* nodes, const Sql* sql)
        : impl_(impl), label_(std::move(label)), type_(type), nodes_(nodes), sql_(sql) {}

    const std::string& label() const { return label_; }

    int for_node(NodeCallback callback) override {
        enter("for_node()");
        // Statements made by parse_sql have no node list, so they report success without calling
        // back.
        if (nodes_ == nullptr) return 0;
        bool failed = false;
        for (const Node& node : *nodes_) {
            // The node exists only for the duration of the callback, so the plug-in must not keep
            // it, and anything obtained from it must be released through it before the callback
            // returns.
            LiveNode top(impl_, LiveNode::Role::Plain, &node);
            // A failure is remembered but does not stop the loop; the remaining nodes are still
            // offered.
            if (callback(&top) != 0) failed = true;
        }
        return failed && !impl_.program.swallowFailures ? -1 : 0;
    }
    INode* get_root() override {
        enter("get_root()");
        if (sql_ == nullptr || sql_->nullRoot) return nullptr;
        // The statement is the giver here, so the root goes back through release_root and not
        // through a node's release. Two calls give two roots, each with its own entry.
        return impl_.adopt(std::make_unique<LiveNode>(impl_, LiveNode::Role::Root, sql_), this, "root");
    }
    int release_root(INode* root) override {
        auto* r = dynamic_cast<LiveNode*>(root);
        enter("release_root(" + (r == nullptr ? std::string("?") : r->label()) + ")");
        impl_.takeBack(this, label_, r, "release_root");
        return 0;
    }
    int get_type() override {
        enter("get_type()");
        return type_;
    }

private:
    void enter(const std::string& what) {
        impl_.checkAlive(this, label_, what.c_str());
        impl_.record(label_, what);
    }

    Impl& impl_;
    std::string label_;
    int type_;
    const std::vector<Node>* nodes_;
    const Sql* sql_;
};

}  // namespace

FakeHost::FakeHost(Program program) : impl_(std::make_unique<Impl>()) { impl_->program = std::move(program); }

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
FakeHost::~FakeHost() = default;

int FakeHost::is_ready() {
    impl_->record("host", "is_ready()");
    return impl_->program.ready;
}

int FakeHost::for_stmt(StmtCallback callback) {
    impl_->record("host", "for_stmt()");
    bool failed = false;
    const auto& stmts = impl_->program.stmts;
    // Labels restart at s1 in every round, so equal rounds record equal statement names. With
    // rounds set to 0 nothing is offered and the result is 0.
    for (std::size_t round = 0; round < impl_->program.rounds; ++round) {
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            LiveStmt stmt(*impl_, "s" + std::to_string(i + 1), stmts[i].type, &stmts[i].nodes, &stmts[i].sql);
            if (callback(&stmt) != 0) failed = true;
        }
    }
    return failed && !impl_->program.swallowFailures && !impl_->program.swallowStmtFailures ? -1 : 0;
}

IStmt* FakeHost::parse_sql(INode* arg, int ordinal) {
    auto* node = dynamic_cast<LiveNode*>(arg);
    const std::string label = node == nullptr ? "?" : node->label();
    impl_->record("host", "parse_sql(" + label + "," + std::to_string(ordinal) + ")");
    // Only nodes in the ledger, such as those from get_arg, are accepted. A top-level node passed
    // straight from for_node is refused with an error.
    if (node == nullptr || impl_->out.count(node) == 0) {
        impl_->errors.push_back("parse_sql: argument is not a node that the plug-in holds");
        return nullptr;
    }
    const Node* description = node->description();
    if (description == nullptr || !description->sql) return nullptr;
    // The number grows only when a statement is really made, so null results leave no gap: the
    // successes are p1, p2 and so on.
    const std::string name = "p" + std::to_string(++impl_->parsedCount);
    // FakeHost itself is not an Object, so hostToken stands in as the giver, and free_stmt must
    // name the same token to take the statement back.
    return impl_->adopt(std::make_unique<LiveStmt>(*impl_, name, 16, nullptr, &*description->sql), &impl_->hostToken,
                        name);
}

int FakeHost::free_stmt(IStmt* stmt) {
    auto* s = dynamic_cast<LiveStmt*>(stmt);
    impl_->record("host", "free_stmt(" + (s == nullptr ? std::string("?") : s->label()) + ")");
    impl_->takeBack(&impl_->hostToken, "host", s, "free_stmt");
    return 0;
}

std::string FakeHost::get_language() {
    impl_->record("host", "get_language()");
    return impl_->program.language;
}

int FakeHost::write_log(const char* message, const char* detail, const char* file, int line) {
    // Both message and detail are turned into strings here, so neither may be null.
    impl_->record("host", "write_log(" + std::string(message) + "|" + detail + ")");
    ++impl_->logCounts[message];
    if (impl_->program.record) impl_->logs.push_back(LogLine{message, detail, file, line});
    return 0;
}

int FakeHost::report_name(const char* name, int category) {
    impl_->record("host", "report_name(" + std::string(name) + "," + std::to_string(category) + ")");
    if (impl_->program.record) impl_->reports.push_back(std::string(name) + "/" + std::to_string(category));
    return 0;
}

int FakeHost::report_node(INode* node, int flag) {
    auto* n = dynamic_cast<LiveNode*>(node);
    const std::string label = n == nullptr ? "?" : n->label();
    impl_->record("host", "report_node(" + label + "," + std::to_string(flag) + ")");
    // The error does not stop the report: it is still stored below, in the same list and order as
    // those of report_name.
    if (n == nullptr || impl_->out.count(n) == 0) impl_->errors.push_back("report_node: node not held by the plug-in");
    if (impl_->program.record) impl_->reports.push_back(label + "/" + std::to_string(flag));
    return 0;
}

const std::vector<std::string>& FakeHost::calls() const { return impl_->calls; }
const std::vector<LogLine>& FakeHost::logs() const { return impl_->logs; }
const std::vector<std::string>& FakeHost::reports() const { return impl_->reports; }
std::size_t FakeHost::callCount() const { return impl_->callCount; }

std::vector<std::string> FakeHost::logMessages() const {
    std::vector<std::string> messages;
    for (const LogLine& line : impl_->logs) messages.push_back(line.message);
    return messages;
}

std::vector<std::string> FakeHost::ledgerErrors() const {
    std::vector<std::string> errors = impl_->errors;
    // Objects still out are added to a copy, so calling this midway does not alter the ledger, but
    // it lists objects the plug-in still rightly holds. Their order follows their addresses and
    // can vary between runs.
    for (const auto& [object, entry] : impl_->out) {
        (void)object;
        errors.push_back(entry.label + ": never handed back");
    }
    return errors;
}

std::size_t FakeHost::logCount(const std::string& message) const {
    const auto it = impl_->logCounts.find(message);
    return it == impl_->logCounts.end() ? 0 : it->second;
}

std::uint64_t FakeHost::callDigest() const { return impl_->digest.value(); }

// The parsed-statement counter also goes on, so a repeated run that parses SQL gets new p-numbers
// and hence other call strings. Calls made before still count toward callLimit.
void FakeHost::clearRecord() {
    impl_->calls.clear();
    impl_->logs.clear();
    impl_->reports.clear();
    impl_->digest = CallDigest();
    impl_->logCounts.clear();
}

}  // namespace fake
