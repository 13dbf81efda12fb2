// Inputs that a host or a user can hand the plug-in and that no ordinary test
// would: megabyte texts, tables of hundreds of thousands of entries, XML that
// is nested past tinyxml2's limit, garbage or in the wrong encoding, and runs
// long enough that any per-node growth of memory would show. (Nesting a
// million containers deep, failing at the bottom, is in walk_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FakeHost.h"
#include "tests/support/Module.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIRODU_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VIRODU_TEST_ASAN 1
#endif
#if defined(VIRODU_TEST_ASAN)
// From the sanitizer runtime's allocator interface, whose header GCC does not ship.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::size_t kMebibyte = std::size_t{1} << 20;
constexpr std::size_t kDetailLimit = 255;  // a log detail's buffer, less its NUL

// A report object built over `config` for a host serving `program`.
struct Loaded {
    fake::FakeHost host;
    fake::PluginFolder plugin;
    fake::Registration registration;
    std::vector<std::string> loadLog;  // messages logged while the object was built

    Loaded(const std::optional<std::string>& config, fake::Program program)
        : host(std::move(program)), plugin(config), registration(plugin.regist(host)) {
        loadLog = host.logMessages();
        host.clearRecord();
    }
    int run() { return registration.report->execute(0); }
    std::string box(const std::string& caption) const { return caption + ": " + plugin.configPath() + "\n"; }
};

// Warning boxes reach standard error only off Windows; there they are
// MessageBoxA calls, checked from Wine's relay trace by the Windows suite.
void expectBoxes(const Loaded& loaded, const std::string& expected) {
#if defined(_WIN32)
    (void)loaded;
    (void)expected;
#else
    EXPECT_EQ(loaded.registration.boxes, expected);
#endif
}

std::string attributeRule(const std::string& attributes) { return "<attribute " + attributes + "/>"; }

std::string key(const std::string& code, const std::string& rules) {
    return "<Key code=\"" + code + "\">" + rules + "</Key>";
}

std::string functions(const std::string& keys) { return "<Functions>" + keys + "</Functions>"; }

// A call labelled "c" with one argument "a" and a target "t".
fake::Node probe(std::string name, std::string package, std::string className, std::string argText,
                 std::optional<fake::Sql> sql = std::nullopt) {
    fake::Node call = fake::call(std::move(name), std::move(package), std::move(className));
    call.label = "c";
    call.args.push_back(fake::arg(std::move(argText), std::move(sql)));
    call.args.back().label = "a";
    call.target = std::make_shared<fake::Node>(fake::leaf(0, 0, "t"));
    return call;
}

// ---- Megabyte texts ---------------------------------------------------------

// Texts of 1 MiB, told apart by their first byte, as names, packages, classes,
// argument texts and table names, on every path that puts a text into a log
// line or a report: whole where the text is the line, cut where a detail is
// formatted into its buffer.
TEST(HostileTexts, MebibyteNamesPackagesClassesAndArguments) {
    const std::string name = "n" + std::string(kMebibyte - 1, 'x');
    const std::string package = "p" + std::string(kMebibyte - 1, 'y');
    const std::string className = "c" + std::string(kMebibyte - 1, 'z');
    const std::string sql = "s" + std::string(kMebibyte - 1, 'w');
    const std::string table = "t" + std::string(kMebibyte - 1, 'v');
    const std::string tooFewArgs = "q" + name.substr(1);  // a second function, whose rule wants argument 2
    const std::string config = functions(key(name, attributeRule("param=\"1\" package=\"" + package +
                                                                 "\" class=\"" + className + "\"")) +
                                         key(tooFewArgs, attributeRule("param=\"2\" package=\"" + package +
                                                                       "\" class=\"" + className + "\"")));
    const std::string noMatchDetail = package + "." + className + "." + name;

    struct Case {
        const char* what;
        fake::Node call;
        std::vector<std::string> messages;
        std::vector<std::string> details;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"unparsable argument: the line is the callee name and the argument's text",
         probe(name, package, className, sql), {name}, {sql}, {}},
        {"parsed argument: a mebibyte table name is logged and reported whole",
         probe(name, package, className, sql, fake::tables({table})), {"Table:"}, {table}, {table + "/4"}},
        {"class differing in its last byte: the no-match detail is cut to the buffer",
         probe(name, package, className.substr(0, kMebibyte - 1) + "!", sql), {"No matches."},
         {noMatchDetail.substr(0, kDetailLimit)}, {}},
        {"argument beyond the call's: the parameter-error detail is cut to the buffer",
         probe(tooFewArgs, package, className, sql), {"Parameter configuration error!"},
         {(package + "." + className + "." + tooFewArgs).substr(0, kDetailLimit)}, {}},
        {"name differing in its last byte is not in the table",
         probe(name.substr(0, kMebibyte - 1) + "!", package, className, sql), {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded(config, fake::oneStatement({c.call}));
        EXPECT_THAT(loaded.loadLog, IsEmpty());
        expectBoxes(loaded, "");
        EXPECT_EQ(loaded.run(), 0);
        std::vector<std::string> messages;
        std::vector<std::string> details;
        for (const fake::LogLine& line : loaded.host.logs()) {
            messages.push_back(line.message);
            details.push_back(line.detail);
        }
        // Compared as sizes first, so that a failure does not print megabytes.
        ASSERT_EQ(messages.size(), c.messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].size(), c.messages[i].size());
            EXPECT_TRUE(messages[i] == c.messages[i]) << "message " << i;
            EXPECT_EQ(details[i].size(), c.details[i].size());
            EXPECT_TRUE(details[i] == c.details[i]) << "detail " << i;
        }
        EXPECT_TRUE(loaded.host.reports() == c.reports);
        EXPECT_THAT(loaded.host.ledgerErrors(), IsEmpty());
    }
}

// ---- Huge tables ------------------------------------------------------------

// 100,000 rules under one name: the first and the last of them are found, and
// a call that matches none is logged once.
TEST(HostileTables, HundredThousandRulesUnderOneName) {
    constexpr int kRules = 100000;
    std::string rules;
    for (int i = 0; i < kRules; ++i) {
        rules += attributeRule("package=\"p" + std::to_string(i) + "\" flag=\"" + std::to_string(1 + i % 4) + "\"");
    }
    fake::Node first = probe("f", "p0", "", "x");
    fake::Node last = probe("f", "p" + std::to_string(kRules - 1), "", "x");
    fake::Node none = probe("f", "p" + std::to_string(kRules), "", "x");
    Loaded loaded(functions(key("f", rules)), fake::oneStatement({first, last, none}));
    EXPECT_THAT(loaded.loadLog, IsEmpty());
    EXPECT_EQ(loaded.run(), 0);
    EXPECT_THAT(loaded.host.reports(), ElementsAre("t/1", "t/" + std::to_string(1 + (kRules - 1) % 4)));
    EXPECT_THAT(loaded.host.logMessages(), ElementsAre("No matches."));
    EXPECT_THAT(loaded.host.ledgerErrors(), IsEmpty());
}

// 200,000 "Key" elements, each a function of its own, then one without any
// attribute: the table keeps all 200,000, and reading stops with one line.
TEST(HostileTables, TwoHundredThousandKeys) {
    constexpr int kKeys = 200000;
    std::string keys;
    for (int i = 0; i < kKeys; ++i) keys += key("k" + std::to_string(i), attributeRule("flag=\"" + std::to_string(1 + i % 4) + "\""));
    keys += "<Key/>";
    std::vector<fake::Node> calls;
    std::vector<std::string> reports;
    for (const int i : {0, 1, kKeys / 2, kKeys - 1}) {
        calls.push_back(probe("k" + std::to_string(i), "", "", "x"));
        reports.push_back("t/" + std::to_string(1 + i % 4));
    }
    calls.push_back(probe("k" + std::to_string(kKeys), "", "", "x"));  // one past the last: absent
    Loaded loaded(functions(keys), fake::oneStatement(calls));
    EXPECT_THAT(loaded.loadLog, ElementsAre("Attribute is null!"));
    EXPECT_EQ(loaded.run(), 0);
    EXPECT_THAT(loaded.host.reports(), ElementsAreArray(reports));
    EXPECT_THAT(loaded.host.logMessages(), IsEmpty());
    EXPECT_THAT(loaded.host.ledgerErrors(), IsEmpty());
}

// ---- Files that are not what they claim ---------------------------------------

std::string nestedElements(std::size_t depth) {
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
    return xml;
}

// Fixed pseudo-random bytes: a stand-in for a binary file saved as config.xml.
std::string garbage(std::size_t size) {
    std::string bytes;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    return bytes;
}

std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// Each file either loads whole, and the call of "f" reports its target with
// flag 2, or shows one box, and the call is of a function the table lacks.
TEST(HostileFiles, NestingEncodingsAndGarbage) {
    const std::string table = key("f", attributeRule("flag=\"2\""));
    struct Case {
        const char* what;
        std::string config;
        std::string caption;  // empty: the file loads
    };
    const std::vector<Case> cases = {
        // tinyxml2 refuses nesting past its depth limit (100 in Debian's 9.0)
        // with XML_ELEMENT_DEPTH_EXCEEDED, whatever the depth beyond it.
        {"a million elements deep", functions(nestedElements(1000000) + table), "XMLError:18"},
        {"deep inside a Key, within the limit", functions(key("f", attributeRule("flag=\"2\"") + nestedElements(90))),
         ""},
        // Text before any element is XML_ERROR_PARSING_TEXT.
        {"binary garbage", garbage(64 * 1024), "XMLError:8"},
        // tinyxml2 reads bytes, not UTF-16: the NUL after "<" ends the document.
        {"UTF-16 with its byte-order mark", utf16le(functions(table)), "XMLError:15"},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + functions(table), ""},
        {"UTF-8 byte-order mark and declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + functions(table), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded(c.config, fake::oneStatement({probe("f", "", "", "x")}));
        EXPECT_THAT(loaded.loadLog, IsEmpty());
        expectBoxes(loaded, c.caption.empty() ? "" : loaded.box(c.caption));
        EXPECT_EQ(loaded.run(), 0);
        if (c.caption.empty()) {
            EXPECT_THAT(loaded.host.reports(), ElementsAre("t/2"));
        } else {
            EXPECT_THAT(loaded.host.calls(), ElementsAre("host.is_ready()", "host.for_stmt()", "s1.get_type()",
                                                         "s1.for_node()", "c.get_kind()", "c.get_text()"));
        }
        EXPECT_THAT(loaded.host.ledgerErrors(), IsEmpty());
    }
}

// ---- Long runs ----------------------------------------------------------------

#if !defined(_WIN32)
// The process's resident memory in bytes, from the kernel's own figures.
std::size_t residentBytes() {
#if defined(VIRODU_TEST_ASAN)
    // AddressSanitizer holds freed blocks back (its quarantine) before it
    // reuses them; what it holds is no memory of the program's.
    __sanitizer_purge_allocator();
#endif
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Stands between the report object and a fake host, and measures resident
// memory after given numbers of statements of the run.
class Sampler final : public IHost {
public:
    Sampler(fake::FakeHost& host, std::vector<std::size_t> marks) : host_(host), marks_(std::move(marks)) {}
    const std::vector<std::size_t>& resident() const { return resident_; }

    int is_ready() override { return host_.is_ready(); }
    int for_stmt(StmtCallback callback) override {
        std::size_t offered = 0;
        return host_.for_stmt([&](IStmt* stmt) {
            const int result = callback(stmt);
            ++offered;
            for (const std::size_t mark : marks_) {
                if (offered == mark) resident_.push_back(residentBytes());
            }
            return result;
        });
    }
    IStmt* parse_sql(INode* arg, int ordinal) override { return host_.parse_sql(arg, ordinal); }
    int free_stmt(IStmt* stmt) override { return host_.free_stmt(stmt); }
    std::string get_language() override { return host_.get_language(); }
    int write_log(const char* message, const char* detail, const char* file, int line) override {
        return host_.write_log(message, detail, file, line);
    }
    int report_name(const char* name, int category) override { return host_.report_name(name, category); }
    int report_node(INode* node, int flag) override { return host_.report_node(node, flag); }

private:
    fake::FakeHost& host_;
    std::vector<std::size_t> marks_;
    std::vector<std::size_t> resident_;
};
#endif

// A run of 10,000,000 nodes holds, after every further million, the resident
// memory that it held after its first 1,000,000: nothing that the plug-in
// keeps grows with the run. The nodes are of every sort that the walk treats:
// containers, calls parsed into tables, flagged, unmatched, unknown and
// failing calls, and SQL statements.
TEST(HostileRuns, TenMillionNodesInConstantMemory) {
#if defined(_WIN32)
    GTEST_SKIP() << "resident memory is read from /proc";
#else
    constexpr std::size_t kLeavesPerRound = 241;
    constexpr std::size_t kNodesPerRound = kLeavesPerRound + 9;
    constexpr std::size_t kStmtsPerRound = 2;
    constexpr std::size_t kShortRun = 1000000;
    constexpr std::size_t kLongRun = 10000000;
    constexpr std::size_t kRounds = kLongRun / kNodesPerRound;
    // Room for the allocator's caches to settle. A leak of one byte per node,
    // or of 32 bytes per statement or call, would be more than this; under
    // AddressSanitizer, whose own caches swing by more, LeakSanitizer answers
    // for lost blocks.
#if defined(VIRODU_TEST_ASAN)
    constexpr std::size_t kMarginBytes = 16 * kMebibyte;
#else
    constexpr std::size_t kMarginBytes = kMebibyte;
#endif

    const std::string config =
        functions(key("q", attributeRule("param=\"1\"")) + key("r", attributeRule("flag=\"3\"")) + key("u", "") +
                  key("n", attributeRule("param=\"2\"")));
    fake::Node noArg = probe("n", "", "", "x");
    noArg.argCount = 2;  // claims a second argument that it does not give: a failure
    std::vector<fake::Node> children = {probe("q", "", "", "select", fake::tables({"t1", "t2"})),
                                        probe("r", "", "", "x"), probe("u", "", "", "x"), probe("other", "", "", "x"),
                                        fake::container(235, {probe("q", "", "", "unparsable"), noArg})};
    fake::Stmt calls;
    calls.nodes.push_back(fake::container(124, std::move(children)));
    // Plain top-level nodes, one get_kind each, keep the run short.
    calls.nodes.insert(calls.nodes.end(), kLeavesPerRound, fake::leaf(3));
    fake::Stmt sql;
    sql.type = 16;
    sql.sql = fake::tables({"s"});
    fake::Program program;
    // A round is 250 nodes: two containers, six calls, 241 leaves and an SQL statement.
    program.stmts = {calls, sql};
    program.rounds = kRounds;
    program.record = false;
    program.swallowFailures = true;

    fake::FakeHost host(std::move(program));
    // Sampled after every million nodes; under AddressSanitizer each sample
    // also empties its quarantine, which would otherwise fill and settle at
    // its own pace.
    std::vector<std::size_t> marks;
    for (std::size_t nodes = kShortRun; nodes <= kLongRun; nodes += kShortRun) {
        marks.push_back(nodes / kNodesPerRound * kStmtsPerRound);
    }
    Sampler sampler(host, marks);
    fake::PluginFolder plugin(config);
    IReport* report = plugin.regist(sampler).report;
    ASSERT_EQ(host.logCount("Attribute is null!"), 0u);

    EXPECT_EQ(report->execute(0), 0);
    ASSERT_EQ(sampler.resident().size(), marks.size());
    const std::size_t afterShort = sampler.resident().front();
    ASSERT_GT(afterShort, 0u);
    for (std::size_t i = 1; i < marks.size(); ++i) {
        const std::size_t now = sampler.resident()[i];
        EXPECT_LE(now, afterShort + kMarginBytes) << "resident memory grew by " << (now - afterShort) / 1024
                                                  << " KiB from node " << kShortRun << " to node " << (i + 1) * kShortRun;
    }
    // The run went through every path as often as the program says.
    EXPECT_EQ(host.logCount("Table:"), 3 * kRounds);
    EXPECT_EQ(host.logCount("No matches."), kRounds);
    EXPECT_EQ(host.logCount("q"), kRounds);
    EXPECT_EQ(host.logCount("The parameter is NULL!"), kRounds);
    EXPECT_EQ(host.logCount("everyNode fail!"), 2 * kRounds);
    EXPECT_THAT(host.ledgerErrors(), IsEmpty());
#endif
}

}  // namespace
