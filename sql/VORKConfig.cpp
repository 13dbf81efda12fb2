#include "sql/VORKConfig.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string_view>
#include <utility>

#include "platform/Platform.h"

namespace vork {
namespace {

constexpr const char* kSourceFile = "sql/VORKConfig";
constexpr const char* kConfigFileName = "config.xml";
constexpr std::size_t kCaptionBufferSize = 100;
constexpr std::uint32_t kHighestFlag = 4;

constexpr const char* kChineseLanguage = "Chinese";

constexpr std::string_view kRootName = "Functions";
constexpr std::string_view kKeyName = "Key";
constexpr std::string_view kCodeName = "code";
constexpr std::string_view kRuleName = "attribute";
constexpr std::string_view kParamName = "param";
constexpr std::string_view kPackageName = "package";
constexpr std::string_view kClassName = "class";
constexpr std::string_view kFlagName = "flag";

// Warning captions, English beside Chinese. The Chinese ones are code page 936
// (GBK) bytes, escaped so that the source file's own encoding cannot change them.
struct Caption {
    const char* english;
    const char* chinese;
};
constexpr Caption kNoFileCaption = {"File does not exist",                               // 文件不存在
                                    "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA"};
constexpr Caption kCannotOpenCaption = {"File is not exits!",                            // 文件不存在!
                                        "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA!"};
constexpr Caption kFormatCaption = {"File format error!",                                // 文件格式错误!
                                    "\xCE\xC4\xBC\xFE\xB8\xF1\xCA\xBD\xB4\xED\xCE\xF3!"};
constexpr Caption kNotConfigCaption = {"The file is not an sql drive configuration!",    // 文件不是sql驱动配置!
                                       "\xCE\xC4\xBC\xFE\xB2\xBB\xCA\xC7" "sql"
                                       "\xC7\xFD\xB6\xAF\xC5\xE4\xD6\xC3!"};
constexpr const char* kXmlErrorCaption = "XMLError:%d";  // one form: the host is not asked

// Log lines; each goes out with an empty detail.
constexpr const char* kNoPathMessage = "Module path is null!";
constexpr const char* kBadPathMessage = "Module path is error!";
constexpr const char* kNoAttributeMessage = "Attribute is null!";
constexpr const char* kNoCodeMessage = "Function code is null!";

bool named(std::string_view name, std::string_view expected) { return name == expected; }

// Fills `rule`, which holds the defaults, from the element's attributes.
void readRule(const tinyxml2::XMLElement& element, FuncRule& rule) {
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        const std::string_view name = a->Name();
        if (name == kParamName) {
            rule.param = toInt32(a->Value());
        } else if (name == kPackageName) {
            rule.package = a->Value();
        } else if (name == kClassName) {
            rule.className = a->Value();
        } else if (name == kFlagName) {
            rule.flag = toInt32(a->Value());
        }
    }
}

// The rules of one Key in file order, those with a flag out of range dropped.
RuleList readRules(const tinyxml2::XMLElement& key) {
    // Every child counts, since asking each for its name costs more than the
    // slack that a child of another name (rare) leaves in the list.
    std::size_t elements = 0;
    for (const tinyxml2::XMLElement* e = key.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) ++elements;
    RuleList rules;
    rules.reserve(elements);  // one allocation per Key
    for (const tinyxml2::XMLElement* e = key.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (!named(e->Name(), kRuleName)) continue;
        // Built in its place, and taken back when dropped, so that no rule is moved.
        FuncRule& rule = rules.emplace_back();
        readRule(*e, rule);
        // Read unsigned, so that every negative flag is out of range too.
        if (static_cast<std::uint32_t>(rule.flag) > kHighestFlag) rules.pop_back();
    }
    return rules;
}

}  // namespace

std::int32_t toInt32(const char* text) {
    // atoi's reading, as strtol gives it, without the cost of strtol's other
    // bases and errno, which was more than the rest of a rule: white space as
    // isspace says, one sign, then the decimal digits.
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Past INT_MAX + 1 every further digit gives the same clamped result, so
    // the magnitude stops growing there and cannot overflow.
    constexpr std::uint64_t kBeyond = static_cast<std::uint64_t>(INT_MAX) + 1;
    std::uint64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (magnitude <= kBeyond) magnitude = magnitude * 10 + static_cast<std::uint64_t>(*text - '0');
    }
    if (negative) return magnitude >= kBeyond ? INT_MIN : -static_cast<std::int32_t>(magnitude);
    return magnitude >= kBeyond ? INT_MAX : static_cast<std::int32_t>(magnitude);
}

void VORKConfig::showFileWarning(const char* path, const char* englishCaption,
                                 const char* chineseCaption) const {
    const bool chinese = host->get_language() == kChineseLanguage;
    platform::warningBox(path, chinese ? chineseCaption : englishCaption);
}

int VORKConfig::loadConfig() {
    char path[platform::kPathBufferSize] = {};
    const std::size_t length = platform::modulePath(path, sizeof path);
    if (length == 0) {
        writeLog(kNoPathMessage, "", kSourceFile, __LINE__);
        return -1;
    }
    // A path cut to the buffer, or one too long to take the file name, is as
    // unusable as one without a folder.
    char* separator = length < sizeof path ? std::strrchr(path, platform::kFolderSeparator) : nullptr;
    if (separator != nullptr) separator[1] = '\0';
    if (separator == nullptr || !platform::appendBounded(path, sizeof path, kConfigFileName)) {
        writeLog(kBadPathMessage, "", kSourceFile, __LINE__);
        return -1;
    }

    if (!platform::fileExists(path)) {
        showFileWarning(path, kNoFileCaption.english, kNoFileCaption.chinese);
        return -1;
    }

    tinyxml2::XMLDocument document;
    const tinyxml2::XMLError error = document.LoadFile(path);
    if (error != tinyxml2::XML_SUCCESS) {
        if (error == tinyxml2::XML_ERROR_MISMATCHED_ELEMENT) {
            showFileWarning(path, kFormatCaption.english, kFormatCaption.chinese);
        } else if (error == tinyxml2::XML_ERROR_FILE_NOT_FOUND) {
            showFileWarning(path, kCannotOpenCaption.english, kCannotOpenCaption.chinese);
        } else {
            char caption[kCaptionBufferSize] = {};
            std::snprintf(caption, sizeof caption, kXmlErrorCaption, static_cast<int>(error));
            platform::warningBox(path, caption);
        }
        return -1;
    }

    // A document of comments or declarations alone has no root: refuse it as
    // a root of another name would be.
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || !named(root->Name(), kRootName)) {
        showFileWarning(path, kNotConfigCaption.english, kNotConfigCaption.chinese);
        return -1;
    }
    return parseFunctions(root);
}

int VORKConfig::parseFunctions(const tinyxml2::XMLElement* root) {
    // Keys are gathered in file order and go into the table in name order, each
    // at its end: inserted as they come, every Key of a large file would cost a
    // descent through a tree too big for the cache.
    std::vector<std::pair<std::string, RuleList>> keys;
    std::size_t children = 0;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) ++children;
    keys.reserve(children);  // nearly all children are Keys; the gathered Keys never move as they grow
    int result = 0;
    for (const tinyxml2::XMLElement* key = root->FirstChildElement(); key != nullptr;
         key = key->NextSiblingElement()) {
        if (!named(key->Name(), kKeyName)) continue;
        // Both checks come before any rule is read, so a Key is taken whole or not at all.
        const tinyxml2::XMLAttribute* code = key->FirstAttribute();
        if (code == nullptr) {
            writeLog(kNoAttributeMessage, "", kSourceFile, __LINE__);
            result = -1;
            break;
        }
        if (!named(code->Name(), kCodeName)) {
            writeLog(kNoCodeMessage, "", kSourceFile, __LINE__);
            result = -1;
            break;
        }
        keys.emplace_back(code->Value(), readRules(*key));
    }

    // The Keys before a bad one stay. Equal codes keep their file order, so a
    // known code collects the rules of every Key that names it in file order,
    // and a new one gets its entry even when it yields no rule. Positions are
    // sorted, not the Keys: moving a name and its list costs more than a compare.
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
        const int byName = keys[a].first.compare(keys[b].first);
        return byName != 0 ? byName < 0 : a < b;
    });
    for (const std::uint32_t at : order) {
        auto& [name, rules] = keys[at];
        const std::size_t before = funcTable.size();
        RuleList& entry = funcTable.try_emplace(funcTable.end(), std::move(name))->second;
        if (funcTable.size() != before) {
            entry = std::move(rules);
        } else {
            entry.insert(entry.end(), std::make_move_iterator(rules.begin()), std::make_move_iterator(rules.end()));
        }
    }
    return result;
}

const RuleList* VORKConfig::findRules(const std::string& name) const {
    const auto entry = funcTable.find(name);
    return entry == funcTable.end() ? nullptr : &entry->second;
}

}  // namespace vork
