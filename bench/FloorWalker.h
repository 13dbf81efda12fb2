// The floor of the walk benchmark: a report object pared down to the host
// calls that the plug-in's contract obliges it to make, in the contract's
// order, and to nothing else. No loader (the table is handed in), no layers,
// a plain recursive node visitor. Log lines carry the same texts as the
// plug-in's, since they are arguments of host calls; source lines are 0.
// Single-threaded.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bench/Synthetic.h"
#include "host/IReport.h"

namespace bench {

class FloorWalker final : public IReport {
public:
    FloorWalker(IHost* host, const std::vector<Entry>& table);
    int execute(int mode) override;

private:
    int everyStmt(IStmt* stmt);
    int everyNode(INode* node);
    int checkCall(INode* call);
    void listTables(IStmt* stmt);

    IHost* host_;
    int stmtCount_ = 0;
    // The contract's table: an ordered map from name to rules, looked up
    // with the host's string as it comes.
    std::map<std::string, std::vector<Rule>, std::less<>> table_;
};

}  // namespace bench
