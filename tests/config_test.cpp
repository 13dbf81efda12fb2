// The function table file and its loader, seen from outside: each case puts a
// config.xml beside a fresh copy of the module, builds a report object and
// then runs it over probe calls, so that the table shows only through what the
// plug-in does with a call of a given name, package and class.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "tests/support/FakeHost.h"
#include "tests/support/Module.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------
// Probing the table

// One call of the analysed program: the table is asked about its name, and the
// first rule for its package and class decides what happens to it.
struct Probe {
    std::string name;
    std::string package;
    std::string className;
};

constexpr int kProbeArgs = 8;  // arguments a1..a8; any higher index gives a null argument

// Every probe claims INT_MAX arguments, so that any param from 1 up reaches
// get_arg and shows itself there; only a negative one is a parameter error.
fake::Node probeCall(const Probe& probe) {
    fake::Node call = fake::call(probe.name, probe.package, probe.className);
    call.label = "c";
    for (int i = 1; i <= kProbeArgs; ++i) {
        const std::string name = "a" + std::to_string(i);
        call.args.push_back(fake::arg(name, fake::tables({name})));
    }
    call.argCount = INT_MAX;
    call.target = std::make_shared<fake::Node>(fake::leaf(0, 0, "t"));
    return call;
}

// One statement per probe, so that the record splits at each get_type.
fake::Program probeProgram(const std::vector<Probe>& probes, const std::string& language = "English") {
    fake::Program program;
    program.language = language;
    for (const Probe& probe : probes) {
        fake::Stmt stmt;
        stmt.nodes.push_back(probeCall(probe));
        program.stmts.push_back(stmt);
    }
    return program;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// What the plug-in did with one probe, from its part of the call record:
//   "absent"   the name is not in the table;
//   "no rule"  the name is there, but no rule has the probe's package and class;
//   "(p,f)"    the first such rule has param p and flag f;
//   "(p,?)"    its param p designates a missing argument (p > 8), flag unseen;
//   "(neg,?)"  its param is negative.
std::string outcome(const std::vector<std::string>& record) {
    bool lookedFurther = false;
    std::string param;
    std::string flag;
    for (const std::string& line : record) {
        if (line == "c.get_package()") lookedFurther = true;
        if (startsWith(line, "host.write_log(No matches.|")) return "no rule";
        if (startsWith(line, "host.write_log(Parameter configuration error!|")) return "(neg,?)";
        if (line == "c.get_target()") param = "0";
        if (startsWith(line, "c.get_arg(")) param = line.substr(10, line.size() - 11);
        if (startsWith(line, "host.report_node(")) {
            const std::size_t comma = line.find(',');
            flag = line.substr(comma + 1, line.size() - comma - 2);
        }
        // Flag 0: an argument goes to parse_sql, a target only goes back.
        if (flag.empty() && (startsWith(line, "host.parse_sql(") || startsWith(line, "c.release("))) flag = "0";
    }
    if (!lookedFurther) return "absent";
    if (param.empty()) return "unexpected record";
    return "(" + param + "," + (flag.empty() ? "?" : flag) + ")";
}

std::string describe(const Probe& probe) { return probe.name + "." + probe.package + "." + probe.className; }

// Runs `report` once over the probes of `host`'s program: one "name.package.class -> outcome" per probe.
std::vector<std::string> runProbes(IReport& report, fake::FakeHost& host, const std::vector<Probe>& probes) {
    host.clearRecord();
    report.execute(0);
    std::vector<std::vector<std::string>> segments;
    for (const std::string& line : host.calls()) {
        if (startsWith(line, "s") && line.find(".get_type()") != std::string::npos) segments.emplace_back();
        if (!segments.empty()) segments.back().push_back(line);
    }
    EXPECT_EQ(segments.size(), probes.size());
    EXPECT_THAT(host.ledgerErrors(), IsEmpty());
    std::vector<std::string> outcomes;
    for (std::size_t i = 0; i < probes.size() && i < segments.size(); ++i) {
        outcomes.push_back(describe(probes[i]) + " -> " + outcome(segments[i]));
    }
    return outcomes;
}

// What building one report object showed: the host calls it made (log lines,
// language requests), the warning boxes, and the table as the probes see it.
struct Loaded {
    std::vector<std::string> loadCalls;
    std::string boxes;
    std::string configPath;
    std::vector<std::string> outcomes;
};

std::vector<std::string> loadRecord(const fake::FakeHost& host) {
    for (const fake::LogLine& line : host.logs()) {
        EXPECT_EQ(line.file, "sql/VORKConfig") << line.message;
        EXPECT_EQ(line.detail, "") << line.message;
    }
    return host.calls();
}

Loaded load(const std::optional<std::string>& xml, const std::vector<Probe>& probes,
            const std::string& language = "English") {
    fake::FakeHost host(probeProgram(probes, language));
    fake::PluginFolder plugin(xml);
    Loaded loaded;
    const fake::Registration registration = plugin.regist(host);
    loaded.loadCalls = loadRecord(host);
    loaded.boxes = registration.boxes;
    loaded.configPath = plugin.configPath();
    // The object is handed out whatever the load gave.
    if (registration.report == nullptr) {
        ADD_FAILURE() << "registReport gave null";
        return loaded;
    }
    loaded.outcomes = runProbes(*registration.report, host, probes);
    return loaded;
}

std::vector<std::string> logCalls(const std::vector<std::string>& messages) {
    std::vector<std::string> calls;
    for (const std::string& m : messages) calls.push_back("host.write_log(" + m + "|)");
    return calls;
}

// ---------------------------------------------------------------------------
// Warning boxes

std::string boxLine(const std::string& caption, const std::string& configPath) {
    return caption + ": " + configPath + "\n";
}

// The one place that compares warning boxes. They reach standard error only
// off Windows; the Windows build checks its MessageBoxA calls from Wine's
// relay trace instead.
void expectBoxes(const std::string& shown, const std::string& expected) {
#if defined(_WIN32)
    (void)shown;
    if (!expected.empty()) GTEST_SKIP() << "warning boxes are MessageBoxA calls here, checked from Wine's relay trace";
#else
    EXPECT_EQ(shown, expected);
#endif
}

// Captions, English beside Chinese; the Chinese ones are the code page 936
// bytes that the host's narrow box call receives, written as escapes so that
// this file's encoding cannot change them.
const std::string kNoFileEn = "File does not exist";
const std::string kNoFileZh = "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";  // 文件不存在
const std::string kCannotOpenEn = "File is not exits!";
const std::string kCannotOpenZh = "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA!";  // 文件不存在!
const std::string kFormatEn = "File format error!";
const std::string kFormatZh = "\xCE\xC4\xBC\xFE\xB8\xF1\xCA\xBD\xB4\xED\xCE\xF3!";  // 文件格式错误!
const std::string kNotConfigEn = "The file is not an sql drive configuration!";
const std::string kNotConfigZh =
    "\xCE\xC4\xBC\xFE\xB2\xBB\xCA\xC7"
    "sql"
    "\xC7\xFD\xB6\xAF\xC5\xE4\xD6\xC3!";  // 文件不是sql驱动配置!

// ---------------------------------------------------------------------------
// The file format

struct Expect {
    Probe probe;
    std::string outcome;
};

struct TableCase {
    const char* what;
    std::string xml;
    std::vector<std::string> loadLog;  // messages logged while loading
    std::vector<Expect> expect;
};

void checkTable(const TableCase& c) {
    SCOPED_TRACE(c.what);
    std::vector<Probe> probes;
    std::vector<std::string> want;
    for (const Expect& e : c.expect) {
        probes.push_back(e.probe);
        want.push_back(describe(e.probe) + " -> " + e.outcome);
    }
    const Loaded loaded = load(c.xml, probes);
    EXPECT_THAT(loaded.loadCalls, ElementsAreArray(logCalls(c.loadLog)));
    expectBoxes(loaded.boxes, "");
    EXPECT_THAT(loaded.outcomes, ElementsAreArray(want));
}

const char* const kWorkedExample = R"(<?xml version="1.0" encoding="UTF-8"?>
<Functions>
  <Key code="runQuery">
    <attribute param="1" package="app.data" class="Db"/>
    <attribute class="Conn" flag="2" package="app.data"/>
    <attribute param="2" flag="7"/>
    <note text="x"/>
  </Key>
  <Key code="runUpdate" scope="all">
    <attribute package="app.data" param="3" unit="x"/>
  </Key>
  <Key code="runQuery">
    <attribute param="2"/>
  </Key>
  <Key code="noRules"/>
</Functions>
)";

std::string scopeFirst() {
    std::string xml = kWorkedExample;
    const std::string from = R"(code="runUpdate" scope="all")";
    xml.replace(xml.find(from), from.size(), R"(scope="all" code="runUpdate")");
    return xml;
}

TEST(ConfigTable, WorkedExampleAndItsScopeFirstVariant) {
    const TableCase cases[] = {
        {"worked example",
         kWorkedExample,
         {},
         {
             {{"runQuery", "app.data", "Db"}, "(1,0)"},
             {{"runQuery", "app.data", "Conn"}, "(0,2)"},
             // Were the flag-7 rule kept, it would come first for this pair.
             {{"runQuery", "", ""}, "(2,0)"},
             {{"runQuery", "app.data", ""}, "no rule"},
             {{"runUpdate", "app.data", ""}, "(3,0)"},
             {{"runUpdate", "", ""}, "no rule"},
             {{"noRules", "", ""}, "no rule"},
             {{"runquery", "app.data", "Db"}, "absent"},
             {{"runQuery ", "app.data", "Db"}, "absent"},
             {{"note", "", ""}, "absent"},
         }},
        {"scope first stops reading at the second Key",
         scopeFirst(),
         {"Function code is null!"},
         {
             {{"runQuery", "app.data", "Db"}, "(1,0)"},
             {{"runQuery", "app.data", "Conn"}, "(0,2)"},
             {{"runQuery", "", ""}, "no rule"},
             {{"runUpdate", "app.data", ""}, "absent"},
             {{"noRules", "", ""}, "absent"},
         }},
    };
    for (const TableCase& c : cases) checkTable(c);
}

TEST(ConfigTable, FormatRules) {
    const TableCase cases[] = {
        {"a Key without attributes stops reading; earlier Keys stay whole",
         R"(<Functions>
              <Key code="a"><attribute param="1"/></Key>
              <Key code="b"><attribute param="2"/><attribute param="3" package="p"/></Key>
              <Key><attribute param="4"/></Key>
              <Key code="c"><attribute param="5"/></Key>
            </Functions>)",
         {"Attribute is null!"},
         {
             {{"a", "", ""}, "(1,0)"},
             {{"b", "", ""}, "(2,0)"},
             {{"b", "p", ""}, "(3,0)"},
             {{"c", "", ""}, "absent"},
         }},
        {"a code attribute that is not first does not count",
         R"(<Functions>
              <Key code="a"><attribute param="1"/></Key>
              <Key scope="x" code="b"><attribute param="2"/></Key>
              <Key code="c"/>
            </Functions>)",
         {"Function code is null!"},
         {{{"a", "", ""}, "(1,0)"}, {{"b", "", ""}, "absent"}, {{"c", "", ""}, "absent"}}},
        {"Code is not code",
         R"(<Functions><Key code="a"/><Key Code="b"/><Key code="c"/></Functions>)",
         {"Function code is null!"},
         {{{"a", "", ""}, "no rule"}, {{"b", "", ""}, "absent"}, {{"c", "", ""}, "absent"}}},
        {"unknown names, names in another case and other content are passed over",
         R"(<Functions>
              <!-- a comment --> some text <![CDATA[<Key code="cdata"/>]]>
              <key code="lower"><attribute param="1"/></key>
              <Other code="other"><Key code="nested"/></Other>
              <Key code="f" extra="1">
                text <!-- c -->
                <Attribute param="1"/>
                <rule param="2"/>
                <attribute Param="3" PACKAGE="p" CLASS="c" Flag="1" unit="u"/>
                <attribute param="4" package="p" class="c"><attribute param="5" package="q" class="c"/>inner</attribute>
                <Key code="inner"/>
              </Key>
            </Functions>)",
         {},
         {
             {{"f", "", ""}, "(0,0)"},
             {{"f", "p", "c"}, "(4,0)"},
             {{"f", "q", "c"}, "no rule"},
             {{"cdata", "", ""}, "absent"},
             {{"lower", "", ""}, "absent"},
             {{"other", "", ""}, "absent"},
             {{"nested", "", ""}, "absent"},
             {{"inner", "", ""}, "absent"},
         }},
        {"the rules of one code join in document order across Keys",
         R"(<Functions>
              <Key code="f"/>
              <Key code="g"><attribute param="1" package="p" class="c"/></Key>
              <Key code="f"><attribute param="1" package="p" class="c"/></Key>
              <Key code="g"><attribute param="2" package="p" class="c"/><attribute param="3" package="p" class="d"/></Key>
            </Functions>)",
         {},
         {
             {{"f", "p", "c"}, "(1,0)"},
             {{"g", "p", "c"}, "(1,0)"},
             {{"g", "p", "d"}, "(3,0)"},
         }},
        {"values are taken as the reader gives them",
         R"(<Functions>
              <Key code=""><attribute param="2"/></Key>
              <Key code="f">
                <attribute/>
                <attribute param="1" package=" app.data " class=""/>
                <attribute param="3" package="a&amp;b" class="&lt;C&#x44;&gt;"/>
              </Key>
            </Functions>)",
         {},
         {
             {{"", "", ""}, "(2,0)"},
             {{"f", "", ""}, "(0,0)"},
             {{"f", " app.data ", ""}, "(1,0)"},
             {{"f", "app.data", ""}, "no rule"},
             {{"f", "a&b", "<CD>"}, "(3,0)"},
         }},
        {"only the first top-level element is read",
         R"(<Functions><Key code="a"><attribute param="1"/></Key></Functions>
            <Functions><Key code="b"><attribute param="2"/></Key></Functions>)",
         {},
         {{{"a", "", ""}, "(1,0)"}, {{"b", "", ""}, "absent"}}},
        {"a root without Keys gives an empty table",
         R"(<Functions><Other code="a"/><keys/></Functions>)",
         {},
         {{{"a", "", ""}, "absent"}}},
        {"an empty root gives an empty table", "<Functions/>", {}, {{{"a", "", ""}, "absent"}}},
    };
    for (const TableCase& c : cases) checkTable(c);
}

// Each case is one Key named after it, so one file holds the whole table.
struct Conversion {
    const char* value;
    const char* outcome;
};

void checkConversions(const char* attribute, const std::vector<Conversion>& cases,
                      const std::string& ruleTemplate) {
    SCOPED_TRACE(attribute);
    std::string xml = "<Functions>\n";
    std::vector<Expect> expect;
    for (const Conversion& c : cases) {
        const std::string code = std::string(attribute) + "=" + c.value;
        std::string rules = ruleTemplate;
        rules.replace(rules.find('@'), 1, c.value);
        xml += "<Key code=\"" + code + "\">" + rules + "</Key>\n";
        expect.push_back({{code, "p", "c"}, c.outcome});
    }
    checkTable({attribute, xml + "</Functions>", {}, expect});
}

TEST(ConfigTable, FlagIsConvertedLikeAtoiAndOnlyZeroToFourAreKept) {
    // A rule with the flag under test, then a plain one that acts when it is dropped.
    checkConversions("flag",
                     {
                         {"0", "(1,0)"},
                         {"4", "(1,4)"},
                         {"5", "(2,0)"},
                         {"-1", "(2,0)"},
                         {"7x", "(2,0)"},
                         {"2x", "(1,2)"},
                         {"abc", "(1,0)"},
                         {"", "(1,0)"},
                         {"0x10", "(1,0)"},
                         {"+3", "(1,3)"},
                         {" 1", "(1,1)"},
                         // Beyond the int range the value saturates; wrapping would give 1.
                         {"4294967297", "(2,0)"},
                         {"-4294967295", "(2,0)"},
                         {"99999999999", "(2,0)"},
                     },
                     R"(<attribute param="1" package="p" class="c" flag="@"/><attribute param="2" package="p" class="c"/>)");
}

TEST(ConfigTable, ParamIsConvertedLikeAtoi) {
    checkConversions("param",
                     {
                         {"7x", "(7,0)"},
                         {"abc", "(0,0)"},
                         {"", "(0,0)"},
                         {"0x10", "(0,0)"},
                         {"+3", "(3,0)"},
                         {" 2", "(2,0)"},
                         {"-1", "(neg,?)"},
                         {"2147483647", "(2147483647,?)"},
                         // Beyond the int range the value saturates; wrapping
                         // would give -2147483648 and 2147483647 respectively.
                         {"2147483648", "(2147483647,?)"},
                         {"99999999999", "(2147483647,?)"},
                         {"-2147483649", "(neg,?)"},
                     },
                     R"(<attribute param="@" package="p" class="c"/>)");
}

// ---------------------------------------------------------------------------
// Loading the file

struct BoxCase {
    const char* what;
    std::optional<std::string> xml;
    std::string language;
    std::string caption;
    bool asksLanguage;
};

TEST(ConfigLoad, EachFileFaultShowsOneBoxAndLeavesTheTableEmpty) {
    const std::string mismatched = R"(<Functions><Key code="f"><attribute param="1"/></Functions>)";
    const std::string lowerRoot = R"(<functions><Key code="f"><attribute param="1"/></Key></functions>)";
    const std::string noRoot = R"(<?xml version="1.0"?><!-- <Functions><Key code="f"/></Functions> -->)";
    const BoxCase cases[] = {
        {"missing", std::nullopt, "English", kNoFileEn, true},
        {"missing", std::nullopt, "Chinese", kNoFileZh, true},
        {"missing", std::nullopt, "chinese", kNoFileEn, true},
        {"missing", std::nullopt, "Chinese ", kNoFileEn, true},
        {"missing", std::nullopt, "", kNoFileEn, true},
        {"mismatched closing tag", mismatched, "English", kFormatEn, true},
        {"mismatched closing tag", mismatched, "Chinese", kFormatZh, true},
        {"mismatched closing tag", mismatched, "chinese", kFormatEn, true},
        {"root named functions", lowerRoot, "English", kNotConfigEn, true},
        {"root named functions", lowerRoot, "Chinese", kNotConfigZh, true},
        {"root named functions", lowerRoot, "Chinese ", kNotConfigEn, true},
        {"no root element", noRoot, "English", kNotConfigEn, true},
        {"no root element", noRoot, "Chinese", kNotConfigZh, true},
        {"no root element", noRoot, "", kNotConfigEn, true},
        {"empty file", "", "Chinese", "XMLError:13", false},
        {"empty file", "", "English", "XMLError:13", false},
        {"repeated attribute", R"(<Functions><Key code="f" code="g"/></Functions>)", "Chinese", "XMLError:7", false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", language \"" + c.language + "\"");
        const Loaded loaded = load(c.xml, {{"f", "", ""}}, c.language);
        // Boxes are never logged; only the two-language ones ask for the language.
        const std::vector<std::string> asked = c.asksLanguage ? std::vector<std::string>{"host.get_language()"}
                                                              : std::vector<std::string>{};
        EXPECT_THAT(loaded.loadCalls, ElementsAreArray(asked));
        EXPECT_THAT(loaded.outcomes, ElementsAreArray({"f.. -> absent"}));
        expectBoxes(loaded.boxes, boxLine(c.caption, loaded.configPath));
    }
}

TEST(ConfigLoad, EachReportObjectReadsTheFileWhenItIsBuilt) {
    const std::vector<Probe> probes = {{"f", "", ""}, {"g", "", ""}};
    fake::PluginFolder plugin(R"(<Functions><Key code="f"><attribute param="1"/></Key></Functions>)");
    fake::FakeHost first(probeProgram(probes));
    IReport* firstReport = plugin.regist(first).report;
    ASSERT_NE(firstReport, nullptr);
    EXPECT_THAT(runProbes(*firstReport, first, probes), ElementsAreArray({"f.. -> (1,0)", "g.. -> absent"}));

    std::ofstream(plugin.configPath(), std::ios::binary | std::ios::trunc)
        << R"(<Functions><Key code="g"><attribute param="2"/></Key></Functions>)";
    fake::FakeHost second(probeProgram(probes));
    IReport* secondReport = plugin.regist(second).report;
    ASSERT_NE(secondReport, nullptr);
    EXPECT_NE(secondReport, firstReport);
    EXPECT_THAT(runProbes(*secondReport, second, probes), ElementsAreArray({"f.. -> absent", "g.. -> (2,0)"}));
    // The first object keeps the table it was built with.
    EXPECT_THAT(runProbes(*firstReport, first, probes), ElementsAreArray({"f.. -> (1,0)", "g.. -> absent"}));
}

#if !defined(_WIN32)
// ---------------------------------------------------------------------------
// File system conditions that only POSIX can stage here

constexpr uid_t kNobody = 65534;
constexpr char kSeparator = '\x1e';  // between the child's load calls and its boxes

// Runs `body` in a child process and gives what it returned. With
// `unprivileged`, the child first becomes nobody, for whom file modes hold
// even when the tests run as root.
std::string inChild(bool unprivileged, const std::function<std::string()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        std::string result;
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            result = "cannot become nobody";
        } else {
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            }
        }
        for (std::size_t done = 0; done < result.size();) {
            const ssize_t n = write(pipeFds[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string result;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) result.append(chunk, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(ConfigLoad, AFileThatExistsButCannotBeOpenedShowsItsOwnBox) {
    const std::pair<std::string, std::string> cases[] = {{"English", kCannotOpenEn}, {"Chinese", kCannotOpenZh}};
    for (const auto& languageAndCaption : cases) {
        // Named copies, since a lambda may capture a structured binding only from C++20.
        const std::string& language = languageAndCaption.first;
        const std::string& caption = languageAndCaption.second;
        SCOPED_TRACE(language);
        fake::PluginFolder plugin(R"(<Functions><Key code="f"/></Functions>)");
        fs::permissions(plugin.folder(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(fs::path(plugin.folder()).parent_path(), fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(plugin.configPath(), fs::perms::none);
        const std::string result = inChild(true, [&] {
            fake::FakeHost host(probeProgram({}, language));
            const fake::Registration registration = plugin.regist(host);
            return joined(host.calls()) + kSeparator + registration.boxes;
        });
        const std::size_t split = result.find(kSeparator);
        ASSERT_NE(split, std::string::npos) << result;
        EXPECT_EQ(result.substr(0, split), "host.get_language()\n");
        expectBoxes(result.substr(split + 1), boxLine(caption, plugin.configPath()));
    }
}

TEST(ConfigLoad, AFolderNamedConfigXmlGivesTheReadError) {
    fake::PluginFolder plugin(std::nullopt);
    fs::create_directory(plugin.configPath());
    fake::FakeHost host(probeProgram({}, "Chinese"));
    const fake::Registration registration = plugin.regist(host);
    EXPECT_THAT(host.calls(), IsEmpty());
    expectBoxes(registration.boxes, boxLine("XMLError:5", plugin.configPath()));
}

// ---------------------------------------------------------------------------
// Module paths that do not leave room for config.xml

const std::string kModuleName = fs::path(fake::builtModulePath()).filename().string();
const std::string kGoodConfig = R"(<Functions><Key code="f"><attribute param="1"/></Key></Functions>)";

// A folder below `base` whose path is `length` characters long, in components
// that each stay below the file system's name limit.
fs::path folderOfLength(const fs::path& base, std::size_t length) {
    std::string path = base.string();
    while (path.size() < length) {
        const std::size_t left = length - path.size() - 1;  // characters after the next '/'
        path += "/" + std::string(left <= 200 ? left : std::min<std::size_t>(200, left - 2), 'd');
    }
    return path;
}

TEST(ConfigModulePath, TheFullPathOfConfigXmlMustFitThePathBuffer) {
    const fs::path base = fs::temp_directory_path() / "virodu-tests" / ("deep-" + std::to_string(getpid()));
    const std::string configName = "config.xml";
    const struct {
        const char* what;
        std::size_t configPathLength;
        std::vector<std::string> loadCalls;
        std::string outcome;
    } cases[] = {
        {"exactly fits", vork::platform::kPathBufferSize - 1, {}, "f.. -> (1,0)"},
        {"one too long", vork::platform::kPathBufferSize, {"host.write_log(Module path is error!|)"}, "f.. -> absent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = folderOfLength(base / c.what, c.configPathLength - 1 - configName.size());
        fs::create_directories(folder);
        ASSERT_EQ((folder / configName).string().size(), c.configPathLength);
        fs::copy_file(fake::builtModulePath(), folder / kModuleName);
        std::ofstream(folder / configName, std::ios::binary) << kGoodConfig;

        fake::FakeHost host(probeProgram({{"f", "", ""}}));
        IReport* report = fake::keep(fake::openModule((folder / kModuleName).string())(&host));
        ASSERT_NE(report, nullptr);
        EXPECT_THAT(loadRecord(host), ElementsAreArray(c.loadCalls));
        EXPECT_THAT(runProbes(*report, host, {{"f", "", ""}}), ElementsAreArray({c.outcome}));
    }
    fs::remove_all(base);
}

// A module opened by a relative path is found through the working folder.
TEST(ConfigModulePath, AWorkingFolderThatCannotAnchorARelativeModulePath) {
    const fs::path base = fs::temp_directory_path() / "virodu-tests" / ("cwd-" + std::to_string(getpid()));
    fs::create_directories(base);

    // The working folder is gone by the time the object is built: no path at all.
    const std::string gone = inChild(false, [&] {
        const fs::path folder = base / "gone";
        fs::create_directory(folder);
        fs::copy_file(fake::builtModulePath(), folder / kModuleName);
        std::ofstream(folder / "config.xml") << kGoodConfig;
        if (chdir(folder.c_str()) != 0) return std::string("cannot enter ") + folder.string();
        const RegistReportFn regist = fake::openModule("./" + kModuleName);
        fs::remove_all(folder);
        fake::FakeHost host(probeProgram({}));
        fake::keep(regist(&host));
        return joined(host.calls());
    });
    EXPECT_EQ(gone, "host.write_log(Module path is null!|)\n");

    // The working folder is deeper than the path buffer: the path does not fit.
    // Its path is too long for any call, so it is built and removed step by step.
    const std::string deep = inChild(false, [&] {
        if (chdir(base.c_str()) != 0) return std::string("cannot enter ") + base.string();
        const std::string step(200, 'd');
        std::size_t depth = 0;
        for (std::size_t length = base.string().size(); length < vork::platform::kPathBufferSize; length += 1 + step.size()) {
            if (mkdir(step.c_str(), 0755) != 0 || chdir(step.c_str()) != 0) return std::string("cannot go deeper");
            ++depth;
        }
        fs::copy_file(fake::builtModulePath(), kModuleName);
        std::ofstream("config.xml") << kGoodConfig;
        const RegistReportFn regist = fake::openModule("./" + kModuleName);
        fake::FakeHost host(probeProgram({}));
        fake::keep(regist(&host));
        unlink(kModuleName.c_str());
        unlink("config.xml");
        for (; depth > 0; --depth) {
            if (chdir("..") != 0 || rmdir(step.c_str()) != 0) break;
        }
        return joined(host.calls());
    });
    EXPECT_EQ(deep, "host.write_log(Module path is error!|)\n");
    std::error_code ignored;
    fs::remove_all(base, ignored);
}
#endif  // !defined(_WIN32)

}  // namespace
