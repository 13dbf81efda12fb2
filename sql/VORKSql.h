// The report object that registReport gives the host, and the walk of a run:
// every statement the host offers is counted; SQL statements go to the table
// lister, the nodes of all others are walked depth-first, opening containers
// and handing calls to the matcher. One run at a time, on the host's thread.
#pragma once
#include "host/IReport.h"
#include "sql/VORKFunc.h"

namespace vork {

class VORKSql : public IReport, public VORKFunc {
public:
    // Binds the object to `host` and loads config.xml; the object works
    // whatever the load gave (an empty table matches no call).
    explicit VORKSql(IHost* host);

    // Mode 0 with a ready host runs over the program: 0, or -1 when the
    // host's for_stmt reported a failure. Any other mode does nothing.
    int execute(int mode) override;

    // The per-statement callback: 0, or -1 when for_node reported a failure.
    int everyStmt(IStmt* stmt);

    // The per-node callback: the matcher's result for a call, -1 when a node
    // below an opened container failed, 0 otherwise. Each child cursor goes
    // back through its container once. Nesting depth is bounded only by memory.
    int everyNode(INode* node);
};

}  // namespace vork
