#include "sql/VORKConfig.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

FuncRule readRule(const tinyxml2::XMLElement& element) {
    FuncRule rule;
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
    return rule;
}

// The rules of one Key in file order, those with a flag out of range dropped.
RuleList readRules(const tinyxml2::XMLElement& key) {
    std::size_t elements = 0;
    for (const tinyxml2::XMLElement* e = key.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (named(e->Name(), kRuleName)) ++elements;
    }
    RuleList rules;
    rules.reserve(elements);  // one allocation per Key, and no slack kept for the table's life
    for (const tinyxml2::XMLElement* e = key.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (!named(e->Name(), kRuleName)) continue;
        FuncRule rule = readRule(*e);
        // Read unsigned, so that every negative flag is out of range too.
        if (static_cast<std::uint32_t>(rule.flag) > kHighestFlag) continue;
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace

std::int32_t toInt32(const char* text) {
    // strtol is atoi's definition; only its clamp to long differs, so clamp to int.
    const long value = std::strtol(text, nullptr, 10);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<std::int32_t>(value);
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
    // and a new one gets its entry even when it yields no rule.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, rules] : keys) {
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
