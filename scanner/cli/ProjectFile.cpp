/*
 * Reads a TOML project file into GivenSettings and writes the settings in force back as TOML text.
 * The reader turns values into the strings that a command line would give and notes their source
 * in `from`, so later code can treat both alike. The settings table decides which names are
 * allowed and what shape their values have.
 */
#include "scanner/cli/ProjectFile.h"

#include <toml++/toml.h>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace scanner::cli {
namespace {

// Gives FILE:LINE:COLUMN, with line and column counted from 1 as toml++ does.
std::string at(const std::string& path, const toml::source_region& where) {
    return path + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
}

// The node as the text a command line would give; false when its type does not fit.
bool asText(const toml::node& node, std::string& text) {
    // The comma runs the assignment and then returns true. Integers are taken so that `x = 4`
    // works like `--x 4`; booleans and floats are turned down.
    if (const auto* s = node.as_string()) return text = s->get(), true;
    if (const auto* i = node.as_integer()) return text = std::to_string(i->get()), true;
    return false;
}

const char* expected(Shape shape) {
    switch (shape) {
        case Shape::Flag: return "true or false";
        case Shape::Value: return "a string";
        case Shape::List: return "an array of strings";
    }
    return "";
}

// Leaves quoting and escaping to toml++, so quotes and backslashes in the text come out as valid
// TOML.
std::string quoted(const std::string& text) {
    std::ostringstream out;
    out << toml::value<std::string>(text);
    return out.str();
}

// Digits only: "12" passes, while "-3", "1.5" and the empty string do not and so are printed in
// quotes.
bool isInteger(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string listText(const std::vector<std::string>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + quoted(values[i]);
    return text + "]";
}

// `values` must not be empty, as back() needs an element; settingsInForce tests that first. A
// plain value of 4 is printed bare and a.html in quotes.
std::string valueText(const Setting& setting, const std::vector<std::string>& values) {
    switch (setting.shape) {
        case Shape::Flag: return values.back();
        case Shape::List: return listText(values);
        case Shape::Value: return isInteger(values.back()) ? values.back() : quoted(values.back());
    }
    return "";
}

}  // namespace

std::string settingsInForce(const GivenSettings& settings, const std::string& project,
                            const std::vector<std::string>& paths) {
    std::string text = "# virodu scan: the settings in force; project file: " +
                       (project.empty() ? std::string("none") : project) + "\n";
    for (const Setting& s : settingTable()) {
        // Settings that a project file may not hold are left out, as readProjectFile would refuse
        // them.
        if (!s.inProjectFile) continue;
        const auto it = settings.find(s.name);
        // An entry with no values, such as an empty array gives, is shown as the default. Such
        // lines are comments, so only settings with values are live TOML.
        if (it == settings.end() || it->second.values.empty())
            text += std::string("# ") + s.name + ": " + s.byDefault + " (by default)\n";
        else
            text += std::string(s.name) + " = " + valueText(s, it->second.values) + "  # " + it->second.from + "\n";
    }
    return text + "# PATH: " + listText(paths) + "\n";
}

// A file that was named wins and is not tested here. Otherwise only the first PATH's own folder is
// looked in, not the folders above it.
std::string projectFileFor(const std::string& given, const std::vector<std::string>& paths) {
    if (!given.empty() || paths.empty()) return given;
    std::error_code ec;
    const fs::path first(paths.front());
    // For a bare file name parent_path() is empty, so the candidate is then looked for in the
    // working folder.
    const fs::path folder = fs::is_directory(first, ec) ? first : first.parent_path();
    const fs::path candidate = folder / kProjectFileName;
    return fs::is_regular_file(candidate, ec) ? candidate.string() : "";
}

// Entries are stored one by one, so those before an error remain in `settings`. An entry already
// there under the same name is replaced; a source that is to win over the file must be put in
// afterwards.
std::string readProjectFile(const std::string& path, GivenSettings& settings) {
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        std::error_code ec;
        // toml++ throws the same exception for a file that it cannot open, where a line and column
        // would mean nothing.
        if (!fs::is_regular_file(path, ec)) return path + ": not a readable file (--project)";
        return at(path, e.source()) + ": " + std::string(e.description());
    }
    const fs::path folder = fs::path(path).parent_path();
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        const Setting* setting = findSetting(name);
        if (setting == nullptr || !setting->inProjectFile)
            return at(path, key.source()) + ": '" + name + "' is not a setting of a project file (see virodu scan --help)";
        Given given;
        given.from = path;
        bool fits = true;
        if (setting->shape == Shape::Flag) {
            const auto* flag = node.as_boolean();
            fits = flag != nullptr;
            if (fits) given.values.push_back(flag->get() ? "true" : "false");
        } else if (const auto* array = node.as_array(); array != nullptr && setting->shape == Shape::List) {
            for (const toml::node& element : *array) {
                std::string text;
                // One element that is not a string spoils the whole array, integers included,
                // though a single integer outside an array is accepted.
                fits = fits && element.is_string() && asText(element, text);
                given.values.push_back(text);
            }
        } else {
            // A list setting given as one bare string also lands here: `x = "a"` is the same as `x
            // = ["a"]`. An array for a single value does too, and asText refuses it.
            std::string text;
            fits = asText(node, text);
            given.values.push_back(text);
        }
        if (!fits) return at(path, node.source()) + ": '" + name + "' takes " + expected(setting->shape);
        // Relative paths start at the project file's folder, not the working folder: `out/a.html`
        // in conf/p.toml becomes conf/out/a.html. An empty value stays empty, as joining it would
        // turn it into the folder itself.
        if (setting->isPath)
            for (std::string& v : given.values)
                if (!v.empty() && fs::path(v).is_relative()) v = (folder / v).lexically_normal().string();
        settings[name] = std::move(given);
    }
    return "";
}

}  // namespace scanner::cli
