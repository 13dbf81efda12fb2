// Fuzzes the scan of one kind of source file (VIRODU_FUZZ_EXTENSION: ".java",
// ".py", ".go", ".xml" for MyBatis mappers, ".sql"): the input is one to
// four files (split at kFileMarker) that every front end of the extension
// reads, links and translates as in a real scan; the oracle is in ScanOracle.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/scanner/ScanOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto files = fuzzkit::splitInput(data, size, VIRODU_FUZZ_EXTENSION);
    // Not UTF-8: the scan skips the file before any front end; not worth keeping.
    if (files.empty()) return -1;
    fuzzkit::checkScan(files);
    return 0;
}
