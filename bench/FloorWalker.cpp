/*
 * Walks the statements a host hands over and carries out, for each call node found in the table,
 * the first rule that fits its package and class. SQL statements go straight to listTables; the
 * nodes of others go through everyNode, which recurses into blocks and scopes and passes calls to
 * checkCall. There the chosen node is either reported or parsed as SQL, and a parsed result ends
 * up in listTables as well. Handles from the host must be given back through the object that
 * supplied them.
 */
#include "bench/FloorWalker.h"

#include <cstdint>
#include <cstdio>

#include "sql/HostNumbers.h"

namespace bench {
namespace {
constexpr std::size_t kDetailSize = 256;  // the contract's zero-filled detail buffer
}

FloorWalker::FloorWalker(IHost* host, const std::vector<Entry>& table) : host_(host) {
    for (const Entry& e : table) {
        // Entries that share a code are merged in table order, so the rules of the earlier entry
        // are tried first.
        auto& rules = table_[e.code];
        rules.insert(rules.end(), e.rules.begin(), e.rules.end());
    }
}

int FloorWalker::execute(int mode) {
    if (mode != 0 || host_->is_ready() == 0) return 0;
    stmtCount_ = 0;
    if (host_->for_stmt([this](IStmt* s) { return everyStmt(s); }) != 0) {
        host_->write_log("for_stmt fail!", "", "sql/VORKSql", 0);
        return -1;
    }
    return 0;
}

int FloorWalker::everyStmt(IStmt* stmt) {
    // Counted before the type test, so SQL statements take a number too and parse_sql gets the
    // statement's 1-based position.
    ++stmtCount_;
    if (stmt->get_type() == vork::kSqlStmtType) {
        listTables(stmt);
        return 0;
    }
    if (stmt->for_node([this](INode* n) { return everyNode(n); }) != 0) {
        host_->write_log("for_node fail!", "", "sql/VORKSql", 0);
        return -1;
    }
    return 0;
}

int FloorWalker::everyNode(INode* node) {
    const int kind = node->get_kind();
    if (kind == vork::kCallKind) return checkCall(node);
    if (kind != vork::kSubkindedKind) return 0;
    const int subkind = node->get_subkind();
    if (subkind != vork::kBlockSubkind && subkind != vork::kScopeSubkind) return 0;
    // next_child moves this same cursor, so each level holds one handle and releases it once, on
    // failure as well as at the end.
    INode* cursor = node->first_child();
    if (cursor == nullptr) return 0;
    do {
        if (everyNode(cursor) != 0) {
            node->release(cursor);
            host_->write_log("everyNode fail!", "", "sql/VORKSql", 0);
            return -1;
        }
    } while (node->next_child(cursor) == 0);
    node->release(cursor);
    return 0;
}

int FloorWalker::checkCall(INode* call) {
    const auto entry = table_.find(call->get_text());
    if (entry == table_.end()) return 0;
    const std::string package = call->get_package();
    const std::string className = call->get_class();
    const Rule* rule = nullptr;
    // The order of the rules decides: the first one with equal package and class wins, and later
    // ones are not looked at.
    for (const Rule& r : entry->second) {
        if (r.package == package && r.className == className) {
            rule = &r;
            break;
        }
    }
    if (rule == nullptr) {
        char detail[kDetailSize] = {};
        std::snprintf(detail, sizeof detail, "%s.%s.%s", package.c_str(), className.c_str(), call->get_text().c_str());
        host_->write_log("No matches.", detail, "sql/VORKFunc", 0);
        return 0;
    }
    INode* node = nullptr;
    if (rule->param == 0) {
        node = call->get_target();
    } else {
        const int count = call->arg_count();
        // Arguments count from 1, so 2 of 2 passes and 2 of 1 is logged. As unsigned, a param of
        // -1 becomes 4294967295 and is logged too.
        if (static_cast<std::uint32_t>(rule->param) > static_cast<std::uint32_t>(count)) {
            char detail[kDetailSize] = {};
            std::snprintf(detail, sizeof detail, "%s.%s.%s %d", package.c_str(), className.c_str(),
                          call->get_text().c_str(), count);
            host_->write_log("Parameter configuration error!", detail, "sql/VORKFunc", 0);
            return 0;
        }
        node = call->get_arg(rule->param);
    }
    // Unlike a missing match or a bad parameter number, this counts as a failure and is passed up
    // through everyNode.
    if (node == nullptr) {
        host_->write_log("The parameter is NULL!", "", "sql/VORKFunc", 0);
        return -1;
    }
    // A flag takes precedence over parsing. A target whose rule has flag 0 is neither reported nor
    // parsed, only released.
    if (rule->flag != 0) {
        host_->report_node(node, rule->flag);
    } else if (rule->param != 0) {
        if (IStmt* stmt = host_->parse_sql(node, stmtCount_)) {
            listTables(stmt);
            host_->free_stmt(stmt);
        } else {
            const std::string sql = node->get_text();
            const std::string callee = call->get_text();
            host_->write_log(callee.c_str(), sql.c_str(), "sql/VORKFunc", 0);
        }
    }
    call->release(node);
    return 0;
}

void FloorWalker::listTables(IStmt* stmt) {
    INode* root = stmt->get_root();
    if (root == nullptr) return;
    if (root->get_kind() == vork::kSubkindedKind && root->get_subkind() == vork::kTableRootSubkind) {
        if (INode* cursor = root->first_table()) {
            do {
                const std::string name = cursor->get_text();
                host_->write_log("Table:", name.c_str(), "sql/VORKFunc", 0);
                host_->report_name(name.c_str(), vork::kTableCategory);
            } while (root->next_table(cursor) == 0);
            // The cursor goes back before the root, since it is released through the root.
            root->release(cursor);
        }
    }
    stmt->release_root(root);
}

}  // namespace bench
