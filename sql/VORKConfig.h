// The configuration layer of the report object: the function table read from
// config.xml beside the module, and its loader. The table is filled once while
// the report object is built and only read afterwards. Single-threaded.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/IHost.h"

namespace tinyxml2 {
class XMLElement;
}

namespace vork {

// The state that every layer of the report object shares.
class VORKBase {
protected:
    explicit VORKBase(IHost* host) : host(host) {}

    // One line to the host's log; `file` and `line` name the reporting statement.
    void writeLog(const char* message, const char* detail, const char* file, int line) const {
        host->write_log(message, detail, file, line);
    }

    IHost* const host;
    int stmtCount = 0;  // 1-based ordinal, within a run, of the statement being walked
};

// One configured rule of a database-access function.
struct FuncRule {
    std::int32_t param = 0;   // 0: the call's target; n > 0: the call's n-th argument
    std::string package;      // must equal the callee's package
    std::string className;    // must equal the callee's class
    std::int32_t flag = 0;    // 1..4: report the node with this flag; 0: SQL text (or nothing)
};

using RuleList = std::vector<FuncRule>;

// Function name -> its rules in file order. Names compare as byte strings;
// the transparent comparator lets a lookup use the host's string as it is.
using FuncTable = std::map<std::string, RuleList, std::less<>>;

// Gives atoi's result for every text whose value fits in an int, and INT_MIN or
// INT_MAX for one beyond them, where atoi is undefined.
std::int32_t toInt32(const char* text);

class VORKConfig : public VORKBase {
protected:
    explicit VORKConfig(IHost* host) : VORKBase(host) {}

    // Finds config.xml beside the module, loads it and fills the table.
    // Returns 0 when the whole file was read, -1 otherwise; a problem with the
    // module path or a "Key" element is logged, one with the file is shown in
    // a warning box. On -1 the table keeps the entries read before the fault.
    int loadConfig();

    // Reads the "Key" children of the "Functions" root into the table.
    // Returns 0 when every child was read, -1 when reading stopped at a
    // "Key" element without a leading "code" attribute (logged).
    int parseFunctions(const tinyxml2::XMLElement* root);

    // The rules of `name`, or null when the table does not hold it.
    const RuleList* findRules(const std::string& name) const;

    FuncTable funcTable;

private:
    void showFileWarning(const char* path, const char* englishCaption, const char* chineseCaption) const;
};

}  // namespace vork
