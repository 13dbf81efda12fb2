// Fuzzes the config.xml checker (scanner/configcheck): the input is the
// file's bytes. The oracle is the agreement of the checker with the plug-in's
// loader, through the reference model that fuzz_config holds to the plug-in
// itself: the same function table (rules in order, with param, package,
// class and flag), the same log messages and the same warning box.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/OwnFolder.h"
#include "fuzz/Reference.h"
#include "scanner/configcheck/ConfigCheck.h"

namespace {

std::string configPath;

std::string tableOf(const ref::Table& table) {
    std::string out;
    for (const auto& [name, rules] : table)
        for (const ref::Rule& r : rules)
            out += name + "(" + std::to_string(r.param) + "," + r.package + "," + r.className + "," + std::to_string(r.flag) + ")\n";
    return out;
}

std::string tableOf(const scanner::configcheck::PredictedTable& table) {
    std::string out;
    for (const auto& [name, rules] : table)
        for (const auto& r : rules)
            out += name + "(" + std::to_string(r.param) + "," + r.package + "," + r.className + "," + std::to_string(r.flag) + ")\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
    configPath = fuzzkit::enterOwnFolder(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzkit::writeFile(configPath, bytes);
    const ref::Load load = ref::expectLoad(bytes, "English");
    const scanner::configcheck::ConfigCheck check = scanner::configcheck::checkConfig(configPath);

    std::vector<std::string> logs;
    for (const ref::Line& line : load.logs) logs.push_back(line.message);
    ref::mustHold(tableOf(check.table) == tableOf(load.table),
                  "the checker's table\n" + tableOf(check.table) + "the loader's\n" + tableOf(load.table));
    ref::mustHold(check.logs == logs, "the checker's log lines differ from the loader's");
    ref::mustHold(check.box == load.caption, "box [" + check.box + "], the loader's [" + load.caption + "]");
    return 0;
}
