/*
 * Turns a call into host reports by way of the configured rules. checkCall looks up the callee,
 * picks a rule, obtains the target or argument it names, and either reports that node or has it
 * parsed as SQL and passes the statement to listTables. Nodes, cursors and parsed statements are
 * borrowed from the host, so each is handed back once its last use is over.
 */
#include "sql/VORKFunc.h"

#include <cstdint>
#include <cstdio>

namespace vork {
namespace {

constexpr const char* kSourceFile = "sql/VORKFunc";
constexpr std::size_t kDetailBufferSize = 256;

// A detail is cut to the buffer's 255 characters rather than dropped; the line
// is written either way.
struct Detail {
    char text[kDetailBufferSize] = {};
};

// The earliest rule in file order wins, so a later one with the same package and class has no
// effect. The result points into the function table.
const FuncRule* firstMatch(const RuleList& rules, const std::string& package, const std::string& className) {
    for (const FuncRule& rule : rules) {
        if (rule.package == package && rule.className == className) return &rule;
    }
    return nullptr;
}

}  // namespace

int VORKFunc::checkCall(INode* call) {
    const RuleList* rules = findRules(call->get_text());
    // Null means an unconfigured name and is not logged; a configured name with an empty rule list
    // goes on to "No matches." instead.
    if (rules == nullptr) return 0;

    const std::string package = call->get_package();
    const std::string className = call->get_class();
    const FuncRule* rule = firstMatch(*rules, package, className);
    if (rule == nullptr) {
        Detail detail;
        std::snprintf(detail.text, sizeof detail.text, "%s.%s.%s", package.c_str(), className.c_str(),
                      call->get_text().c_str());
        writeLog("No matches.", detail.text, kSourceFile, __LINE__);
        return 0;
    }

    INode* node = nullptr;
    if (rule->param == 0) {
        node = call->get_target();
    } else {
        const int count = call->arg_count();
        // Unsigned, so that a negative param is larger than any count.
        if (static_cast<std::uint32_t>(rule->param) > static_cast<std::uint32_t>(count)) {
            Detail detail;
            std::snprintf(detail.text, sizeof detail.text, "%s.%s.%s %d", package.c_str(), className.c_str(),
                          call->get_text().c_str(), count);
            writeLog("Parameter configuration error!", detail.text, kSourceFile, __LINE__);
            return 0;
        }
        // param counts from 1 here: with two arguments, 1 and 2 get this far and 3 was refused
        // above.
        node = call->get_arg(rule->param);
    }
    if (node == nullptr) {
        writeLog("The parameter is NULL!", "", kSourceFile, __LINE__);
        // Unlike the mismatches above, this makes everyNode abandon the rest of its walk.
        return -1;
    }

    // With both flag and param 0 neither branch acts, yet the node is still released below.
    if (rule->flag != 0) {
        host->report_node(node, rule->flag);
    } else if (rule->param != 0) {
        if (IStmt* stmt = host->parse_sql(node, stmtCount)) {
            listTables(stmt);
            // The statement was made from the argument: free it before the argument goes back.
            host->free_stmt(stmt);
        } else {
            const std::string sql = node->get_text();
            const std::string callee = call->get_text();
            writeLog(callee.c_str(), sql.c_str(), kSourceFile, __LINE__);
        }
    }
    call->release(node);
    return 0;
}

int VORKFunc::listTables(IStmt* stmt) {
    INode* root = stmt->get_root();
    if (root == nullptr) return 0;
    if (root->get_kind() == kSubkindedKind && root->get_subkind() == kTableRootSubkind) {
        if (INode* cursor = root->first_table()) {
            // first_table already stands on a table, so it is reported before next_table is asked;
            // 0 means the cursor has another one.
            do {
                const std::string name = cursor->get_text();
                writeLog("Table:", name.c_str(), kSourceFile, __LINE__);
                host->report_name(name.c_str(), kTableCategory);
            } while (root->next_table(cursor) == 0);
            root->release(cursor);
        }
    }
    stmt->release_root(root);
    return 0;
}

}  // namespace vork
