// What the front ends that walk tree-sitter trees by hand ask of a node,
// said once: its text in the source, its type, a field, and where it starts
// (lines from 1, columns in characters from 1). Header only, no state.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include <tree_sitter/api.h>

namespace scanner::frontend {

// The node's source text; "" for a null node.
inline std::string_view nodeText(std::string_view source, TSNode n) {
    return ts_node_is_null(n) ? std::string_view()
                              : source.substr(ts_node_start_byte(n), ts_node_end_byte(n) - ts_node_start_byte(n));
}

// "" for a null node.
inline std::string_view nodeType(TSNode n) { return ts_node_is_null(n) ? std::string_view() : ts_node_type(n); }

inline TSNode nodeField(TSNode n, const char* name) {
    return ts_node_child_by_field_name(n, name, static_cast<std::uint32_t>(std::strlen(name)));
}

inline std::int32_t nodeLine(TSNode n) { return static_cast<std::int32_t>(ts_node_start_point(n).row) + 1; }

// Columns count characters, so UTF-8 continuation bytes are skipped.
inline std::int32_t nodeColumn(std::string_view source, TSNode n) {
    const std::uint32_t start = ts_node_start_byte(n);
    const std::uint32_t lineStart = start - ts_node_start_point(n).column;
    std::int32_t column = 1;
    for (std::uint32_t i = lineStart; i < start && i < source.size(); ++i) {
        if ((static_cast<unsigned char>(source[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
}

// The line of the first error in the tree (an ERROR node or a token that
// the parser supplied as missing), in source order; 0 for a tree without one.
inline std::int32_t firstErrorLine(TSNode root) {
    if (ts_node_is_null(root) || !ts_node_has_error(root)) return 0;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    std::int32_t line = nodeLine(root);
    for (;;) {
        const TSNode n = ts_tree_cursor_current_node(&cursor);
        line = nodeLine(n);
        if (nodeType(n) == "ERROR" || ts_node_is_missing(n) || !ts_tree_cursor_goto_first_child(&cursor)) break;
        // The first child that holds an error; one always does below a node that has one.
        while (!ts_node_has_error(ts_tree_cursor_current_node(&cursor)) && ts_tree_cursor_goto_next_sibling(&cursor)) {
        }
        if (!ts_node_has_error(ts_tree_cursor_current_node(&cursor))) break;
    }
    ts_tree_cursor_delete(&cursor);
    return line;
}

}  // namespace scanner::frontend
