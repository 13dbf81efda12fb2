/*
 * Generates the benchmark inputs from fixed seeds: a program with its rule table, and a large
 * table with its absent names and XML text. walkProgram lets a Builder append whole statements to
 * one node array, then has parsedRoots add the table roots that SQL arguments lead to. The
 * sequence of random draws determines the program, so adding, dropping or reordering a draw alters
 * what follows. walkTable makes its keys with the same calleeName that fills the program's
 * strings, which is why calls match them.
 */
#include "bench/Synthetic.h"

#include <algorithm>
#include <random>

#include "sql/HostNumbers.h"

namespace bench {
namespace {

constexpr std::uint32_t kCallees = 1000;      // distinct callee names
constexpr std::uint32_t kConfiguredEvery = 10;  // one callee name in ten is in the table
constexpr std::uint32_t kSqlStmtEvery = 10;     // one statement in ten is of SQL type
constexpr int kMaxDepth = 5;                    // containers nested at most this deep
constexpr std::uint32_t kUnparsableEvery = 8;   // one SQL argument in eight gives no statement
constexpr int kIdentifierKind = 3;              // other kinds, never opened
constexpr int kLiteralKind = 5;
constexpr int kOtherSubkind = 99;
constexpr std::uint32_t kParsedShapes = 3;      // parse_sql gives roots of 1, 2 or 3 tables

const char* const kTables[] = {"orders", "customers", "items", "payments", "audit_log"};
constexpr std::uint32_t kTableCount = sizeof kTables / sizeof kTables[0];

const char* const kPackage = "app.data";
const char* const kClass = "Db";

// Pads to four digits, so 7 gives fn0007 and 999 gives fn0999.
std::string calleeName(std::uint32_t i) {
    std::string digits = std::to_string(i);
    return "fn" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

class Builder {
public:
    // Links go through indices: pushing a node may move the array.
    explicit Builder(Program& p) : p_(p), rng_(20240607) {
        // The callee names must go in first: a callee's number is then also its index in strings,
        // and call() stores the number directly as the node's text.
        for (std::uint32_t i = 0; i < kCallees; ++i) p_.strings.push_back(calleeName(i));
        // With 1000 callee names before them, the five table names take indices 1000 to 1004.
        tables_ = static_cast<std::uint32_t>(p_.strings.size());
        for (const char* t : kTables) p_.strings.emplace_back(t);
        leafText_ = add("x");
        sqlText_ = add("select * from t");
        rootText_ = add("sql");
        p_.package = kPackage;
        p_.className = kClass;
    }

    void statement() {
        StmtRec stmt;
        if (++stmts_ % kSqlStmtEvery == 0) {
            stmt.type = vork::kSqlStmtType;
            stmt.first = tableRoot(1 + pick(kTableCount));
        } else {
            std::uint32_t prev = kNone;
            for (std::uint32_t n = 1 + pick(3); n > 0; --n) {
                const std::uint32_t r = pick(10);
                // Of the ten values, 0 and 1 give a call, 2 a leaf and 3 to 9 a container.
                const std::uint32_t node = r < 2 ? call() : r < 3 ? leaf() : container(0);
                (prev == kNone ? stmt.first : p_.nodes[prev].next) = node;
                prev = node;
            }
        }
        p_.stmts.push_back(stmt);
    }

    // The roots that parse_sql hands out lie after the program.
    void parsedRoots() {
        // Taken before the roots are added, so the loop below covers the program's own nodes and
        // not the roots.
        p_.programNodes = p_.nodes.size();
        // The shape is one less than the number of tables: shape 0 leads to one table, shape 2 to
        // three.
        for (std::uint32_t s = 0; s < kParsedShapes; ++s) parsed_[s] = tableRoot(s + 1);
        for (std::size_t i = 0; i < p_.programNodes; ++i) {
            NodeRec& n = p_.nodes[i];
            // Replaces shapes 0 to 2 by node indices and leaves -1 alone. This may run only once,
            // since a second pass would take the indices for shapes.
            if (n.kind == kLiteralKind && n.extra >= 0) n.extra = static_cast<std::int32_t>(parsed_[n.extra]);
        }
    }

private:
    // Gives 0 to n - 1; n must not be 0. The standard fixes the output of mt19937, which it does
    // not do for its distributions, so the plain remainder keeps the draws the same across
    // libraries.
    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    std::uint32_t add(const char* text) {
        p_.strings.emplace_back(text);
        return static_cast<std::uint32_t>(p_.strings.size() - 1);
    }
    std::uint32_t push(NodeRec rec) {
        p_.nodes.push_back(rec);
        return static_cast<std::uint32_t>(p_.nodes.size() - 1);
    }

    std::uint32_t tableRoot(std::uint32_t tables) {
        const std::uint32_t root = push({vork::kSubkindedKind, vork::kTableRootSubkind, rootText_, kNone, kNone, 0});
        std::uint32_t prev = kNone;
        for (std::uint32_t t = 0; t < tables; ++t) {
            // Names are drawn independently, so one root may list the same table twice.
            const std::uint32_t table = push({kIdentifierKind, 0, tables_ + pick(kTableCount), kNone, kNone, 0});
            (prev == kNone ? p_.nodes[root].first : p_.nodes[prev].next) = table;
            prev = table;
        }
        return root;
    }

    // Arguments follow their call; an argument's `extra` holds its SQL shape
    // until parsedRoots turns it into a root's index.
    std::uint32_t call() {
        // One to three arguments, so each generated call has a target, and a rule for argument 2
        // meets calls that lack it.
        const std::uint32_t args = 1 + pick(3);
        const std::uint32_t call = push({vork::kCallKind, 0, pick(kCallees), kNone, kNone, static_cast<std::int32_t>(args)});
        p_.nodes[call].first = call + 1;
        // Nothing else may be pushed between the call and its arguments, because the host finds
        // them by adding to the call's index. They are not linked through next.
        for (std::uint32_t a = 0; a < args; ++a) {
            // An unparsable argument uses up one random number, a parsable one two.
            const std::int32_t shape = pick(kUnparsableEvery) == 0 ? -1 : static_cast<std::int32_t>(pick(kParsedShapes));
            push({kLiteralKind, 0, sqlText_, kNone, kNone, shape});
        }
        return call;
    }

    std::uint32_t leaf() {
        // Values 0 and 1 give an identifier, 2 a table root without tables and 3 a subkind that
        // the walker does not open.
        const std::uint32_t r = pick(4);
        if (r < 2) return push({kIdentifierKind, 0, leafText_, kNone, kNone, 0});
        return push({vork::kSubkindedKind, r == 2 ? vork::kTableRootSubkind : kOtherSubkind, leafText_, kNone, kNone, 0});
    }

    std::uint32_t container(int depth) {
        const int subkind = pick(2) == 0 ? vork::kBlockSubkind : vork::kScopeSubkind;
        const std::uint32_t node = push({vork::kSubkindedKind, subkind, leafText_, kNone, kNone, 0});
        std::uint32_t prev = kNone;
        // Two to five children, so a container is never empty.
        for (std::uint32_t n = 2 + pick(4); n > 0; --n) {
            const std::uint32_t r = pick(10);
            // Depths 0 to 3 may nest further, which makes five levels at most. At depth 4 the
            // values 0 to 2 fall through to call(), so calls rise from four in ten to seven in
            // ten.
            const std::uint32_t child = depth + 1 < kMaxDepth && r < 3 ? container(depth + 1) : r < 7 ? call() : leaf();
            (prev == kNone ? p_.nodes[node].first : p_.nodes[prev].next) = child;
            prev = child;
        }
        return node;
    }

    Program& p_;
    std::mt19937 rng_;
    std::uint32_t tables_ = 0;
    std::uint32_t leafText_ = 0;
    std::uint32_t sqlText_ = 0;
    std::uint32_t rootText_ = 0;
    std::uint32_t stmts_ = 0;
    std::uint32_t parsed_[kParsedShapes] = {};
};

}  // namespace

Program walkProgram(std::size_t nodes) {
    Program p;
    // The spare room takes the end of the last statement and the nine nodes of the parsed roots.
    // Outgrowing it is harmless, as links are indices.
    p.nodes.reserve(nodes + 64);
    Builder builder(p);
    while (p.nodes.size() < nodes) builder.statement();
    builder.parsedRoots();
    return p;
}

std::vector<Entry> walkTable() {
    std::vector<Entry> table;
    for (std::uint32_t i = 0; i < kCallees; i += kConfiguredEvery) {
        Entry e{calleeName(i), {}};
        // The division comes first because i is a multiple of 10 and i % 5 would be 0 each time.
        // Callee 20 gives case 2, and so does callee 70.
        switch (i / kConfiguredEvery % 5) {
            case 0:
            case 1:  // the second rule matches: SQL text in argument 1
                e.rules = {{1, kPackage, "Other", 0}, {1, kPackage, kClass, 0}};
                break;
            case 2:  // a flagged second argument, or a parameter error when the call has one
                e.rules = {{2, kPackage, kClass, 2}};
                break;
            case 3:  // a flagged target
                e.rules = {{0, kPackage, kClass, 3}};
                break;
            default:  // a flagged first argument
                e.rules = {{1, kPackage, kClass, 1}};
                break;
        }
        table.push_back(std::move(e));
    }
    return table;
}

namespace {
std::string largeName(std::size_t i) {
    std::string digits = std::to_string(i);
    return "dbCall" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}
}  // namespace

std::vector<Entry> largeTable(std::size_t keys) {
    std::vector<Entry> table;
    table.reserve(keys);
    for (std::size_t i = 0; i < keys; ++i) {
        // Even numbers only, which leaves the odd ones to absentNames: with three keys the table
        // holds 0, 2 and 4, and the absent names are 1, 3 and 5.
        table.push_back({largeName(2 * i),
                         {{1, "java.sql", "Statement", 0}, {1, "java.sql", "Connection", 0},
                          {2, "app.data.dao", "JdbcTemplate", 2}}});
    }
    std::shuffle(table.begin(), table.end(), std::mt19937(7));
    return table;
}

std::vector<std::string> absentNames(std::size_t keys) {
    std::vector<std::string> names;
    names.reserve(keys);
    for (std::size_t i = 0; i < keys; ++i) names.push_back(largeName(2 * i + 1));
    std::shuffle(names.begin(), names.end(), std::mt19937(11));
    return names;
}

// Writes entries and their rules in table order. The texts go into the attributes unescaped, so
// they must not contain quotes, ampersands or angle brackets.
std::string configXml(const std::vector<Entry>& table) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Functions>\n";
    for (const Entry& e : table) {
        xml += "  <Key code=\"" + e.code + "\">\n";
        for (const Rule& r : e.rules) {
            xml += "    <attribute param=\"" + std::to_string(r.param) + "\" package=\"" + r.package +
                   "\" class=\"" + r.className + "\" flag=\"" + std::to_string(r.flag) + "\"/>\n";
        }
        xml += "  </Key>\n";
    }
    xml += "</Functions>\n";
    return xml;
}

}  // namespace bench
