// One statement of the analysed program, or one that the host parsed from SQL
// text. for_node calls the callback once per top-level node (nonzero result:
// failure); get_root hands out the root, which goes back through
// release_root. The order of the virtual functions is the ABI.
#pragma once
#include <functional>
#include "host/INode.h"
using NodeCallback = std::function<int(INode*)>;
class IStmt {
public:
    virtual int for_node(NodeCallback callback) = 0;
    virtual INode* get_root() = 0;
    virtual int release_root(INode* root) = 0;
    virtual int get_type() = 0;
protected:
    ~IStmt() = default;
};
