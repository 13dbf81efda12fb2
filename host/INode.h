// A node of a syntax tree owned by the analysis host. A node also serves as a
// cursor over its parent's children or tables: first_child/first_table hand
// one out, next_child/next_table move it on in place (0: moved, nonzero: no
// element left), and the parent's release takes it back, once.
// Strings come back by value and belong to the caller. Single-threaded: every
// call is made from within the host's own call into the plug-in.
// The order of the virtual functions is the ABI shared with the host.
#pragma once
#include <string>
class INode {
public:
    virtual std::string get_text() = 0;
    virtual int get_kind() = 0;
    virtual int get_subkind() = 0;
    virtual INode* get_target() = 0;
    virtual std::string get_package() = 0;
    virtual std::string get_class() = 0;
    virtual INode* first_child() = 0;
    virtual int next_child(INode* cursor) = 0;
    virtual int release(INode* node) = 0;
    virtual int arg_count() = 0;
    virtual INode* get_arg(int index) = 0;
    virtual INode* first_table() = 0;
    virtual int next_table(INode* cursor) = 0;
protected:
    ~INode() = default;
};
