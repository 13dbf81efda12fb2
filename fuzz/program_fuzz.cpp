// Fuzzes the walk, the matcher and the lister: the bytes describe a program
// (statements, nesting, kinds, texts, arguments, parse results, cursor ends,
// a host that swallows failures or not) and the runs to make over it. One
// report object serves every input, as one would serve a host that starts
// run after run; it is bound to a relay that forwards to each input's fake
// host. Every hand-back must be right, and result, log lines, reports and
// parse_sql ordinals must be those of the reference model.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <optional>

#include "fuzz/OwnFolder.h"
#include "fuzz/Reference.h"
#include "sql/VORKSql.h"
#include "tests/support/FakeHost.h"

namespace {

constexpr int kMaxDepth = 10;
constexpr int kMaxNodes = 300;
constexpr std::size_t kMaxText = 300;  // past the 255 characters of a log detail
constexpr int kMaxRuns = 2;

// The table every input runs against; the pools below name its entries,
// near-misses of them, and the packages and classes of its rules.
const ref::Table kTable = {
    {"exec",
     {{1, "db", "Conn", 0},
      {2, "db", "Conn", 3},  // shadowed by the rule above
      {0, "db", "Stmt", 0},
      {0, "db", "Ref", 2},
      {2, "app", "Dao", 0},
      {-1, "bad", "Neg", 0},
      {3, "db", "Flag", 4},
      {1, "", "", 0},
      {INT_MAX, "db", "Big", 0},
      {2, "db", "Two", 1}}},
    {"query", {{1, "db", "Conn", 1}, {1, "db", "Conn", 0}, {0, "", "", 0}}},
    {"empty", {}},
    {"", {{1, "", "", 0}}},
    {"Q\xC3\xA9", {{1, " db ", "c", 0}, {0, " db ", "t", 4}}},
};
const char* const kNames[] = {"exec", "query", "empty", "", "Exec", "exec ", "Q\xC3\xA9", "other"};
const char* const kPackages[] = {"db", "app", "bad", "", " db ", "db "};
const char* const kClasses[] = {"Conn", "Stmt", "Ref", "Dao", "Neg", "Flag", "Big", "Two", "", "c", "t"};
const char* const kTexts[] = {"select * from t", "", "x", "orders"};
const int kKinds[] = {14, 14, 7, 7, 7, 0, 13, 15, 6};
const int kSubkinds[] = {124, 235, 246, 0, 123, 236, 125};
const int kStmtTypes[] = {0, 16, 16, 15, 17, 1};
const int kEnds[] = {1, 2, -1, 7, INT_MIN, INT_MAX};  // what next_child/next_table give at the end
const int kModes[] = {0, 0, 0, 0, 1, -1, 2};
const int kOddCounts[] = {-1, 0, 1, 2, 5, INT_MAX, INT_MIN};

class Decoder {
public:
    explicit Decoder(FuzzedDataProvider& in) : in_(in) {}

    std::string text(const char* const* pool, std::size_t size) {
        const std::size_t choice = in_.ConsumeIntegralInRange<std::size_t>(0, size);
        return choice < size ? pool[choice] : in_.ConsumeRandomLengthString(kMaxText);
    }
    template <std::size_t N>
    std::string text(const char* const (&pool)[N]) {
        return text(pool, N);
    }

    fake::Sql sql() {
        fake::Sql s;
        const auto shape = in_.ConsumeIntegral<std::uint8_t>();
        s.nullRoot = (shape & 0x0f) == 0;
        if ((shape & 0x30) == 0) s.rootKind = in_.PickValueInArray(kKinds);
        if ((shape & 0xc0) == 0) s.rootSubkind = in_.PickValueInArray(kSubkinds);
        const int count = in_.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < count; ++i) s.tables.push_back(text(kTexts));
        return s;
    }

    fake::Node leafNode(int kind) {
        fake::Node n;
        n.kind = kind;
        // Labelled, so that no text can pass for the host in the call record.
        n.label = "n" + std::to_string(++labels_);
        n.text = text(kTexts);
        return n;
    }

    fake::Node node(int depth) {
        fake::Node n = leafNode(in_.PickValueInArray(kKinds));
        ++nodes_;
        n.subkind = in_.PickValueInArray(kSubkinds);
        if (n.kind == 14) {
            n.text = text(kNames);
            n.package = text(kPackages);
            n.className = text(kClasses);
            const int args = in_.ConsumeIntegralInRange(0, 4);
            for (int i = 0; i < args; ++i) {
                fake::Node a = leafNode(0);
                const auto shape = in_.ConsumeIntegral<std::uint8_t>();
                a.null = (shape & 0x07) == 0;
                if ((shape & 0x18) != 0) a.sql = sql();
                n.args.push_back(std::move(a));
            }
            if (in_.ConsumeIntegralInRange(0, 7) == 0) n.argCount = in_.PickValueInArray(kOddCounts);
            switch (in_.ConsumeIntegralInRange(0, 3)) {
                case 0: break;  // no target
                case 1: n.target = std::make_shared<fake::Node>(); n.target->null = true; break;
                default: n.target = std::make_shared<fake::Node>(leafNode(0));
            }
        }
        // Calls get children too, which the walk must never open.
        if ((n.kind == 7 || n.kind == 14) && depth < kMaxDepth) {
            const int children = in_.ConsumeIntegralInRange(0, 4);
            for (int i = 0; i < children && nodes_ < kMaxNodes; ++i) n.children.push_back(node(depth + 1));
        }
        return n;
    }

    fake::Program program() {
        fake::Program p;
        p.ready = in_.ConsumeIntegralInRange(0, 7) != 0 ? 1 : 0;
        p.swallowFailures = in_.ConsumeBool();
        p.childEnd = in_.PickValueInArray(kEnds);
        p.tableEnd = in_.PickValueInArray(kEnds);
        p.rounds = in_.ConsumeIntegralInRange<std::size_t>(1, 3);
        const int stmts = in_.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < stmts && nodes_ < kMaxNodes; ++i) {
            fake::Stmt s;
            s.type = in_.PickValueInArray(kStmtTypes);
            s.sql = sql();
            const int top = in_.ConsumeIntegralInRange(0, 5);
            for (int k = 0; k < top && nodes_ < kMaxNodes; ++k) s.nodes.push_back(node(0));
            p.stmts.push_back(std::move(s));
        }
        return p;
    }

private:
    FuzzedDataProvider& in_;
    int nodes_ = 0;
    int labels_ = 0;
};

// The report object's one host, standing for the fake host of the current input.
class Relay final : public IHost {
public:
    fake::FakeHost* to = nullptr;

    int is_ready() override { return to->is_ready(); }
    int for_stmt(StmtCallback callback) override { return to->for_stmt(std::move(callback)); }
    IStmt* parse_sql(INode* arg, int ordinal) override { return to->parse_sql(arg, ordinal); }
    int free_stmt(IStmt* stmt) override { return to->free_stmt(stmt); }
    std::string get_language() override { return to->get_language(); }
    int write_log(const char* message, const char* detail, const char* file, int line) override {
        return to->write_log(message, detail, file, line);
    }
    int report_name(const char* name, int category) override { return to->report_name(name, category); }
    int report_node(INode* node, int flag) override { return to->report_node(node, flag); }
};

Relay relay;
vork::VORKSql* report = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
    const std::string config = fuzzkit::enterOwnFolder(*argv);
    const std::string xml = ref::toXml(kTable);
    fuzzkit::writeFile(config, xml);
    const ref::Load expected = ref::expectLoad(xml, "English");
    ref::mustHold(expected.table == kTable && expected.logs.empty() && expected.caption.empty(),
                  "the model does not load the fixed table back");

    fake::FakeHost setup{fake::Program{}};
    relay.to = &setup;
    // Built once and kept for the whole process, as a host keeps its report objects.
    static vork::VORKSql object(&relay);
    report = &object;
    ref::mustHold(setup.logs().empty() && setup.ledgerErrors().empty(), "loading the fixed table logged");
    relay.to = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Decoder decoder(in);
    const fake::Program program = decoder.program();
    int modes[kMaxRuns] = {};
    const int runs = in.ConsumeIntegralInRange(1, kMaxRuns);
    for (int i = 0; i < runs; ++i) modes[i] = in.PickValueInArray(kModes);

    fake::FakeHost host(program);
    relay.to = &host;
    ref::Outcome expected;
    for (int i = 0; i < runs; ++i) {
        const int want = ref::expectRun(program, kTable, modes[i], expected);
        const int got = report->execute(modes[i]);
        ref::mustHold(got == want, "execute gave " + std::to_string(got) + ", the model " + std::to_string(want));
    }
    relay.to = nullptr;

    ref::mustEqual(expected, ref::observed(host), "the run");
    const std::vector<std::string> errors = host.ledgerErrors();
    for (const std::string& e : errors) std::fprintf(stderr, "ledger: %s\n", e.c_str());
    ref::mustHold(errors.empty(), "hand-back errors");
    return 0;
}
