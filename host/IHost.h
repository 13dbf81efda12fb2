// The analysis host's services object, handed to registReport and kept by the
// report object for its whole life. for_stmt calls the callback once per
// statement (nonzero result: the run failed). parse_sql gives a statement made
// from an argument's SQL text, or null; a non-null one goes back through
// free_stmt. String arguments need only live for the duration of a call.
// The order of the virtual functions is the ABI shared with the host.
#pragma once
#include <functional>
#include <string>
#include "host/INode.h"
#include "host/IStmt.h"
using StmtCallback = std::function<int(IStmt*)>;
class IHost {
public:
    virtual int is_ready() = 0;
    virtual int for_stmt(StmtCallback callback) = 0;
    virtual IStmt* parse_sql(INode* arg, int ordinal) = 0;
    virtual int free_stmt(IStmt* stmt) = 0;
    virtual std::string get_language() = 0;
    virtual int write_log(const char* message, const char* detail, const char* file, int line) = 0;
    virtual int report_name(const char* name, int category) = 0;
    virtual int report_node(INode* node, int flag) = 0;
protected:
    ~IHost() = default;
};
