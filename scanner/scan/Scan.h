// Scanning source trees into one ProgramModel: the files that a folder walk
// (Walk.h) found are read and checked (SourceRead.h), handed to every front
// end that accepts their extension, linked as one program, translated and
// joined in file order (ModelBuild.h).
//
// Files are read and translated on several threads, one front-end call per
// file at a time; each front end's link is called alone (and may use the
// threads inside), and the files are joined one at a time, in file order,
// by whichever worker finds the next one ready. The model, the warnings and
// their order are the same whatever the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scanner/model/ProgramModel.h"
#include "scanner/frontend/FrontEnd.h"
#include "scanner/scan/Select.h"

namespace scanner::scan {

// Something the user should hear about a scanned file or folder.
struct ScanWarning {
    std::string file;       // as shown in the report
    std::int32_t line = 0;  // 0: the whole file
    std::string message;
};

// "virodu: FILE:LINE: warning: MESSAGE" (no ":LINE" for line 0).
std::string formatWarning(const ScanWarning& warning);

// A file to scan: where it is, and its name in the report.
struct SourcePath {
    std::filesystem::path path;
    std::string shown;  // relative to the scanned root, with '/'
    std::string namedAs = {};  // the path its language names it by, when not `shown` (NameRoots.h)
};

struct ScanSummary {
    std::size_t files = 0;             // files handed to the scan
    std::size_t skippedFiles = 0;      // too large, not UTF-8 or unreadable
    std::size_t syntaxErrorFiles = 0;  // scanned although the parser recovered from errors
    std::size_t outOfTimeFiles = 0;    // skipped when a parse ran past its budget (frontend/ParseBudget.h)
    std::size_t statements = 0;
    std::size_t cutValues = 0;         // values that a bound cut, each with a warning
    std::size_t unsettledFlows = 0;    // front ends whose value flow did not settle, each with a warning
    LeftOutCounts leftOut{};           // files that the walk's rules left out, by rule
    std::vector<ScanWarning> warnings;  // in file order, the walk's first
    std::vector<frontend::WrapperInfo> wrappers;  // the program's own wrappers, front end by front end
};

struct ScanOptions {
    unsigned jobs = 0;                   // threads reading and translating; 0: one per core
    std::size_t progressAboveFiles = 1000;  // progress lines on stderr for more files than this
    bool printWarnings = true;           // each warning on stderr as it is joined, in file order
    // The configured SQL calls whose wrappers the front ends look for; null: none.
    const frontend::SqlCalls* sqlCalls = nullptr;
};

// The number of threads that `jobs` asks for: itself, or one per core for 0.
unsigned threadCount(unsigned jobs);

// Reads, links and translates `files` (in this order) with `frontEnds`, and
// appends their statements to `model`, file by file; counts and warnings go
// to `summary`. A file that no front end accepts is skipped silently; a file
// that cannot be read, is larger than kMaxSourceBytes or is not UTF-8 gives
// one warning and is skipped; a front end that throws gives a warning for the
// file. Several front ends of one extension each read the file; their
// statements are merged by line, ties in registry order. On several threads
// the pages that the last files' units held are left to hand back
// (frontend::returnFreedMemory) beside what the caller does next.
void scanFiles(const std::vector<SourcePath>& files, const std::vector<std::unique_ptr<frontend::FrontEnd>>& frontEnds,
               const ScanOptions& options, ProgramModel& model, ScanSummary& summary);

}  // namespace scanner::scan
