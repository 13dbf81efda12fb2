// An independent model of what the plug-in must do, for the fuzz targets'
// oracle: what loading config bytes gives (table, log lines, warning box) and
// what one run over a fake::Program gives (result, log lines, reports and
// parse_sql ordinals). Written from the rules as a plain recursive walk, not
// from the plug-in's code, so that the two can disagree. Single-threaded.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/FakeHost.h"

namespace ref {

struct Rule {
    std::int32_t param = 0;
    std::string package;
    std::string className;
    std::int32_t flag = 0;
    bool operator==(const Rule& o) const {
        return param == o.param && package == o.package && className == o.className && flag == o.flag;
    }
};

// Function name -> rules in file order; std::string's order is that of bytes.
using Table = std::map<std::string, std::vector<Rule>>;

struct Line {
    std::string message;
    std::string detail;
    std::string file;
    bool operator==(const Line& other) const {
        return message == other.message && detail == other.detail && file == other.file;
    }
};

struct Outcome {
    std::vector<Line> logs;
    std::vector<std::string> reports;  // as FakeHost::reports() writes them
    std::vector<std::string> parses;   // as the call record writes parse_sql calls
};

// What building a report object over a config.xml holding `bytes` gives,
// for a host whose language is `language`.
struct Load {
    Table table;
    std::vector<Line> logs;
    std::string caption;  // of the one warning box; empty when none is shown
};
Load expectLoad(const std::string& bytes, const std::string& language);

// Appends what one execute(mode) over `program` with `table` gives to `out`,
// and returns the result that execute must give.
int expectRun(const fake::Program& program, const Table& table, int mode, Outcome& out);

// A config.xml whose loading gives exactly `table`.
std::string toXml(const Table& table);

// The actual outcome as the fake host recorded it.
Outcome observed(const fake::FakeHost& host);

// Compares; on any difference prints both sides and aborts, so that the fuzzer
// keeps the input. `what` names the case.
void mustEqual(const Outcome& expected, const Outcome& actual, const char* what);
void mustHold(bool condition, const std::string& what);

}  // namespace ref
