// The program under analysis as the reference host holds it: statements in
// order, each with its source location and either SQL text (type 16) or its
// top-level nodes. Read once from a program-model JSON file (see
// docs/program-model.md) and only read afterwards.
//
// The layout is flat on purpose: a model of a million statements must fit in
// memory, so nodes live in one vector and refer to each other by index, and all
// text lives in one pool. The children (and arguments) of a node are a
// contiguous run of that vector.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// A piece of ProgramModel::pool.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A contiguous run of ProgramModel::nodes.
struct NodeRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// A contiguous run of ProgramModel::alternatives.
struct TextRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

constexpr std::uint32_t kNoNode = UINT32_MAX;

// A call's static type. Most nodes have none and a file's calls repeat a few,
// so a node names its type by id: 60 bytes a node instead of 72.
struct TypeName {
    TextRef package;
    TextRef className;
};
constexpr std::uint32_t kNoType = 0;  // the ids of ProgramModel::types count from 1

struct ModelNode {
    std::int32_t kind = 0;
    std::int32_t subkind = 0;
    TextRef text;
    std::uint32_t type = kNoType;  // a call's package and class
    NodeRun children;
    NodeRun arguments;
    std::uint32_t target = kNoNode;
    std::int32_t line = 0;    // the node's own source line; 0: the statement's
    std::int32_t column = 0;  // 1-based; 0: unknown
    TextRun alternatives;     // every text the argument may hold, when more than one; `text` is the first
    bool unknownText = false; // an argument whose text is not known before run time; `text` says what it is
};

constexpr std::int32_t kSqlStatementType = 16;  // carries SQL text instead of nodes

struct ModelStatement {
    std::int32_t type = 0;
    std::int32_t line = 0;
    std::int32_t column = 0;  // 1-based; 0: unknown
    TextRef file;
    TextRef sql;   // type 16 only
    TextRun alternatives;  // type 16: every text, when more than one; `sql` is the first
    TextRef via;   // type 16: how the SQL came, when not by its file's kind ("wrapper", an ORM's name)
    NodeRun nodes; // every other type
};

struct ProgramModel {
    std::vector<ModelStatement> statements;
    std::vector<ModelNode> nodes;
    std::vector<TextRef> alternatives;
    std::vector<TypeName> types;  // a node's `type` is its index plus 1
    std::string pool;

    std::string_view text(TextRef ref) const { return std::string_view(pool).substr(ref.offset, ref.size); }
    std::string_view package(const ModelNode& n) const { return n.type == kNoType ? std::string_view() : text(types[n.type - 1].package); }
    std::string_view className(const ModelNode& n) const {
        return n.type == kNoType ? std::string_view() : text(types[n.type - 1].className);
    }
    // The id of a new type; kNoType for one with neither package nor class.
    std::uint32_t addType(TypeName type) {
        if (type.package.size == 0 && type.className.size == 0) return kNoType;
        types.push_back(type);
        return static_cast<std::uint32_t>(types.size());
    }
    const ModelNode& node(std::uint32_t index) const { return nodes[index]; }
    // The texts of a node or statement: its alternatives, or the one text.
    std::vector<std::string_view> texts(TextRef one, TextRun run) const {
        if (run.count == 0) return {text(one)};
        std::vector<std::string_view> out;
        for (std::uint32_t i = 0; i < run.count; ++i) out.push_back(text(alternatives[run.first + i]));
        return out;
    }
};

// Reads and checks the model file at `path`. Returns true and fills `model`,
// or returns false with `error` set to one line that names the file and, for
// faults inside the JSON, the line and column ("path:3:17: ..."). Never throws
// for bad input; throws std::bad_alloc when memory runs out.
bool readModel(const std::string& path, ProgramModel& model, std::string& error);

// The same for a model already in memory; `name` is used in messages.
bool parseModel(std::string_view json, const std::string& name, ProgramModel& model, std::string& error);

}  // namespace scanner
