#include "sql/VORKSql.h"

#include <array>
#include <cstddef>
#include <memory_resource>
#include <vector>

#include "platform/Platform.h"
#include "sql/HostNumbers.h"

namespace vork {
namespace {

constexpr const char* kSourceFile = "sql/VORKSql";
constexpr int kRunMode = 0;
constexpr std::size_t kInlineDepth = 64;  // containers open at once before the walk allocates

// `kind` is the node's get_kind, already asked: the host is asked once per node.
bool isContainer(INode* node, int kind) {
    if (kind != kSubkindedKind) return false;
    const int subkind = node->get_subkind();
    return subkind == kBlockSubkind || subkind == kScopeSubkind;
}

}  // namespace

VORKSql::VORKSql(IHost* host) : VORKFunc(host) { loadConfig(); }

int VORKSql::execute(int mode) {
    if (mode != kRunMode) return 0;
    if (host->is_ready() == 0) return 0;
    stmtCount = 0;
    if (host->for_stmt([this](IStmt* stmt) { return everyStmt(stmt); }) != 0) {
        writeLog("for_stmt fail!", "", kSourceFile, __LINE__);
        return -1;
    }
    return 0;
}

int VORKSql::everyStmt(IStmt* stmt) {
    ++stmtCount;
    if (stmt->get_type() == kSqlStmtType) {
        listTables(stmt);
        return 0;
    }
    if (stmt->for_node([this](INode* node) { return everyNode(node); }) != 0) {
        writeLog("for_node fail!", "", kSourceFile, __LINE__);
        return -1;
    }
    return 0;
}

int VORKSql::everyNode(INode* node) {
    // Depth-first over an explicit stack of open containers, so that no nesting
    // depth can overflow the host's thread stack. Host calls and log lines are
    // those of the plain recursive walk.
    struct Open {
        INode* container;
        INode* cursor;
    };
    alignas(std::max_align_t) std::array<std::byte, kInlineDepth * sizeof(Open)> inline_frames;
    std::pmr::monotonic_buffer_resource arena(inline_frames.data(), inline_frames.size());
    std::pmr::vector<Open> open(&arena);

    INode* current = node;
    for (;;) {
        int result = 0;
        const int kind = current->get_kind();
        if (kind == kCallKind) {
            result = checkCall(current);
        } else if (isContainer(current, kind)) {
            if (INode* first = current->first_child()) {
                open.push_back({current, first});
                current = first;
                continue;
            }
        }
        // `current` is finished with `result`: close the containers that it finishes.
        for (;;) {
            if (open.empty()) return result;
            Open& top = open.back();
            if (result != 0) {
                // The cursor goes back before the line, and later children are not visited.
                top.container->release(top.cursor);
                writeLog("everyNode fail!", "", kSourceFile, __LINE__);
                result = -1;
            } else if (top.container->next_child(top.cursor) == 0) {
                current = top.cursor;
                break;
            } else {
                top.container->release(top.cursor);
            }
            open.pop_back();
        }
    }
}

}  // namespace vork

extern "C" VORK_EXPORT IReport* registReport(IHost* host) { return new vork::VORKSql(host); }

#if defined(_WIN32)
// The system loader's entry point: keeps the module handle, and succeeds for every reason.
extern "C" int VORK_STDCALL DllMain(void* instance, unsigned long reason, void* /*reserved*/) {
    if (reason == vork::platform::kProcessAttach) vork::platform::keepModuleHandle(instance);
    return 1;
}
#endif
