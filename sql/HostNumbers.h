// The host's numbers that the plug-in compares, in one place.
#pragma once

namespace vork {

constexpr int kSqlStmtType = 16;        // IStmt::get_type of an SQL statement: tables listed, nodes not walked
constexpr int kCallKind = 14;           // INode::get_kind of a call
constexpr int kSubkindedKind = 7;       // a kind whose subkind decides
constexpr int kBlockSubkind = 124;      // containers whose children are walked
constexpr int kScopeSubkind = 235;
constexpr int kTableRootSubkind = 246;  // root of an SQL statement naming tables
constexpr int kTableCategory = 4;       // report_name category of a table

}  // namespace vork
