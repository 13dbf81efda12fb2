// The oracle of the scanner's file-reading fuzz targets: the files of one
// input are written to a folder of the process's own and scanned as the
// command scans a tree (every front end of their extension, read, link,
// translate, join). Beyond "no crash" it holds the scan to its contracts:
//   - the model, the warnings and the counts are the same on one thread and
//     on several;
//   - the model that the scan gives passes the model's own reader, and
//     writing what that reader gives back gives the same bytes;
//   - no text of the model is past the value bounds (kMaxAlternatives,
//     kMaxBytes), and every cut value has its warning;
//   - no front end threw (the scan would only warn of it).
// Any breach prints what differs and aborts, so libFuzzer keeps the input.
// Single-threaded: one input at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzkit {

// The files of one input: the bytes split at each kFileMarker, at most
// kMaxFiles files, named "<folder>/f<i><extension>" in one folder (so that Go
// sees one package and Java one source root). Empty when any file is not
// valid UTF-8: the scan skips such files before a front end sees them.
constexpr const char* kFileMarker = "\n@@file@@\n";
constexpr std::size_t kMaxFiles = 4;

struct InputFile {
    std::string name;
    std::string text;
};
std::vector<InputFile> splitInput(const std::uint8_t* data, std::size_t size, const std::string& extension);

// Scans `files` as above and aborts on any breach of the contracts.
void checkScan(const std::vector<InputFile>& files);

}  // namespace fuzzkit
