#include "scanner/scan/ModelBuild.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace scanner::scan {
namespace {

class Builder {
public:
    explicit Builder(ProgramModel& model) : model_(model) {}

    TextRef text(std::string_view value) {
        if (value.empty()) return TextRef{};
        if (model_.pool.size() + value.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("the model's text exceeds 4 GiB");
        const TextRef ref{static_cast<std::uint32_t>(model_.pool.size()), static_cast<std::uint32_t>(value.size())};
        model_.pool += value;
        return ref;
    }

    // A call's type, which calls of one file repeat, is kept once in the file's types.
    std::uint32_t type(const std::string& package, const std::string& className) {
        if (package.empty() && className.empty()) return kNoType;
        const auto found = types_.find({package, className});
        if (found != types_.end()) return found->second;
        const std::uint32_t id = model_.addType(TypeName{typeName(package), typeName(className)});
        types_.emplace(std::make_pair(package, className), id);
        return id;
    }

    // A type name that calls of one file repeat is kept once in the pool.
    TextRef typeName(const std::string& value) {
        if (value.empty()) return TextRef{};
        const auto found = typeNames_.find(value);
        if (found != typeNames_.end()) return found->second;
        const TextRef ref = text(value);
        typeNames_.emplace(value, ref);
        return ref;
    }

    // Reserves a contiguous run first, then fills it, so that the nodes'
    // own runs come after it as they do in a model read from JSON.
    TextRun texts(const std::vector<std::string>& values) {
        if (values.empty()) return TextRun{};
        const TextRun run{static_cast<std::uint32_t>(model_.alternatives.size()), static_cast<std::uint32_t>(values.size())};
        for (const std::string& v : values) {
            const TextRef ref = text(v);
            model_.alternatives.push_back(ref);
        }
        return run;
    }

    NodeRun run(const std::vector<frontend::Node>& nodes) {
        if (nodes.empty()) return NodeRun{};
        const NodeRun run{reserve(nodes.size()), static_cast<std::uint32_t>(nodes.size())};
        for (std::uint32_t i = 0; i < run.count; ++i) fill(run.first + i, nodes[i]);
        return run;
    }

private:
    std::uint32_t reserve(std::size_t count) {
        if (model_.nodes.size() + count >= kNoNode) throw std::length_error("the model has too many nodes");
        const auto first = static_cast<std::uint32_t>(model_.nodes.size());
        model_.nodes.resize(model_.nodes.size() + count);
        return first;
    }

    // Writes through the index: the vector may grow while the node's own runs are made.
    void fill(std::uint32_t at, const frontend::Node& from) {
        ModelNode node;
        node.kind = from.kind;
        node.subkind = from.subkind;
        node.text = text(from.text);
        node.type = type(from.package, from.className);
        node.line = from.line;
        node.column = from.column;
        node.alternatives = texts(from.alternatives);
        node.unknownText = from.unknownText;
        node.children = run(from.children);
        node.arguments = run(from.arguments);
        if (from.target) {
            node.target = reserve(1);
            fill(node.target, *from.target);
        }
        model_.nodes[at] = node;
    }

    ProgramModel& model_;
    std::unordered_map<std::string, TextRef> typeNames_;
    std::map<std::pair<std::string, std::string>, std::uint32_t> types_;
};

// What a file's statements take in the model, so that a file's part is
// allocated once: grown by doubling, each file's vectors left a trail of
// freed blocks behind in its worker's arena. Type names are left out, as
// each is kept once per file.
struct Room {
    std::size_t nodes = 0, text = 0, alternatives = 0, types = 0;

    void add(const frontend::Node& n) {
        ++nodes;
        text += n.text.size();
        addTexts(n.alternatives);
        if (!n.package.empty() || !n.className.empty()) ++types;
        for (const frontend::Node& c : n.children) add(c);
        for (const frontend::Node& a : n.arguments) add(a);
        if (n.target) add(*n.target);
    }
    void addTexts(const std::vector<std::string>& values) {
        alternatives += values.size();
        for (const std::string& v : values) text += v.size();
    }
};

// Room for `more` beside what `v` holds; by doubling when it has some already.
template <class Vector>
void makeRoom(Vector& v, std::size_t more) {
    if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
}

}  // namespace

void appendFile(ProgramModel& model, std::string_view path, const frontend::FileModel& file) {
    if (file.statements.empty()) return;
    Room room;
    room.text = path.size();
    for (const frontend::Statement& from : file.statements) {
        room.text += from.sql.size() + from.via.size();
        room.addTexts(from.alternatives);
        for (const frontend::Node& n : from.nodes) room.add(n);
    }
    makeRoom(model.statements, file.statements.size());
    makeRoom(model.nodes, room.nodes);
    makeRoom(model.pool, room.text);
    makeRoom(model.alternatives, room.alternatives);
    makeRoom(model.types, room.types);
    Builder builder(model);
    const TextRef name = builder.text(path);  // once per file: every statement shares it
    for (const frontend::Statement& from : file.statements) {
        ModelStatement s;
        s.type = from.type;
        s.line = from.line;
        s.column = from.column;
        s.file = name;
        if (from.type == kSqlStatementType) {
            s.sql = builder.text(from.sql);
            s.alternatives = builder.texts(from.alternatives);
            s.via = builder.typeName(from.via);
        } else {
            s.nodes = builder.run(from.nodes);
        }
        model.statements.push_back(s);
    }
}

void appendModel(ProgramModel& model, const ProgramModel& from) {
    if (model.pool.size() + from.pool.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the model's text exceeds 4 GiB");
    if (model.nodes.size() + from.nodes.size() >= kNoNode) throw std::length_error("the model has too many nodes");
    const auto textBase = static_cast<std::uint32_t>(model.pool.size());
    const auto nodeBase = static_cast<std::uint32_t>(model.nodes.size());
    auto text = [&](TextRef r) { return r.size == 0 ? TextRef{} : TextRef{r.offset + textBase, r.size}; };
    auto run = [&](NodeRun r) { return r.count == 0 ? NodeRun{} : NodeRun{r.first + nodeBase, r.count}; };
    const auto alternativeBase = static_cast<std::uint32_t>(model.alternatives.size());
    const auto typeBase = static_cast<std::uint32_t>(model.types.size());
    for (const TypeName& t : from.types) model.types.push_back(TypeName{text(t.package), text(t.className)});
    auto texts = [&](TextRun r) { return r.count == 0 ? TextRun{} : TextRun{r.first + alternativeBase, r.count}; };
    model.pool += from.pool;
    for (const TextRef& t : from.alternatives) model.alternatives.push_back(text(t));
    for (ModelNode node : from.nodes) {
        node.text = text(node.text);
        if (node.type != kNoType) node.type += typeBase;
        node.children = run(node.children);
        node.arguments = run(node.arguments);
        node.alternatives = texts(node.alternatives);
        if (node.target != kNoNode) node.target += nodeBase;
        model.nodes.push_back(node);
    }
    for (ModelStatement s : from.statements) {
        s.file = text(s.file);
        s.sql = text(s.sql);
        s.alternatives = texts(s.alternatives);
        s.via = text(s.via);
        s.nodes = run(s.nodes);
        model.statements.push_back(s);
    }
}

}  // namespace scanner::scan
