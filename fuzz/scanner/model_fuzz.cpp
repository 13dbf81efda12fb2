// Fuzzes the program model's JSON reader (scanner/model): the input is a
// model file. Oracles: the reader never throws (it answers with an error
// line); a model that it accepts is written and read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "scanner/model/ModelWriter.h"
#include "scanner/model/ProgramModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    scanner::ProgramModel model;
    std::string error;
    if (!scanner::parseModel(json, "fuzzed.json", model, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            std::fprintf(stderr, "model oracle: a refusal must be one line: [%s]\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    std::ostringstream written;
    scanner::scan::writeModel(written, model);
    scanner::ProgramModel back;
    if (!scanner::parseModel(written.str(), "written.json", back, error)) {
        std::fprintf(stderr, "model oracle: the reader refuses what the writer wrote: %s\n%s\n", error.c_str(),
                     written.str().c_str());
        std::abort();
    }
    std::ostringstream again;
    scanner::scan::writeModel(again, back);
    if (again.str() != written.str()) {
        std::fprintf(stderr, "model oracle: written twice differs\n%s\n---\n%s\n", written.str().c_str(), again.str().c_str());
        std::abort();
    }
    return 0;
}
