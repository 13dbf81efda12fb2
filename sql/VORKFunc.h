// The call-analysis layer: the call matcher and the table lister. Both are
// stateless between calls, read the function table only, and make every host
// call synchronously on the caller's thread.
#pragma once
#include "host/IHost.h"
#include "sql/VORKConfig.h"
#include "sql/HostNumbers.h"

namespace vork {

class VORKFunc : public VORKConfig {
protected:
    explicit VORKFunc(IHost* host) : VORKConfig(host) {}

    // Applies the first rule of the callee whose package and class equal the
    // call's: reports the designated node with the rule's flag, or has the host
    // parse the designated argument and lists the tables of the statement.
    // Returns -1 only when the call gives no target or argument for the rule,
    // 0 otherwise (unknown callee, no match, bad param, unparsable SQL).
    // The call stays the caller's; every node obtained from it goes back
    // through its release, and a parsed statement through free_stmt first.
    int checkCall(INode* call);

    // Logs ("Table:") and reports (category 4) every table of `stmt`'s root,
    // in cursor order, when the root is an SQL table root (kind 7, subkind
    // 246). Hands the cursor back through the root, then the root through the
    // statement; never releases the statement. Always returns 0.
    int listTables(IStmt* stmt);
};

}  // namespace vork
