/*
 * Turns fuzzer bytes into source files and holds a real scan of them to the contracts listed in
 * the header. splitInput cuts the bytes into named texts; checkScan writes those below ownFolder
 * and runs scan over them twice with different thread counts. Each run is boiled down to two
 * strings, the written model and the summary, so comparing runs is comparing text. The folder, the
 * SQL calls and the language names are built on first use and shared by later inputs. Every failed
 * check ends in breach, which does not return.
 */
#include "fuzz/scanner/ScanOracle.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "scanner/configcheck/ConfigCheck.h"
#include "scanner/model/ModelWriter.h"
#include "scanner/model/ProgramModel.h"
#include "scanner/scan/Languages.h"
#include "scanner/scan/Scan.h"
#include "scanner/scan/SourceRead.h"
#include "scanner/values/Value.h"

namespace fuzzkit {
namespace {

namespace fs = std::filesystem;

// Enough threads that read and translate interleave differently from one.
constexpr unsigned kManyThreads = 3;
// Prefix of the names that splitInput makes and the subfolder that checkScan empties and creates.
// Both must use the same value, or the files would be opened in a folder that was never made.
constexpr const char* kFolder = "p";
// How the scan tells of a front end that threw: "<language> front end failed: ...".
constexpr std::string_view kFrontEndFailed = " front end failed: ";

// abort runs no exit handlers, so the files of the failing input stay on disk after a breach.
[[noreturn]] void breach(const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "scan oracle: %s\n%s\n", what.c_str(), detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// A folder of this process's own, removed when it exits.
const fs::path& ownFolder() {
    static const fs::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/virodu-scan-fuzz-XXXXXX";
        // mkdtemp overwrites the trailing X's in place, so from here on pattern holds the real
        // path.
        if (mkdtemp(pattern.data()) == nullptr) breach("cannot make a folder", pattern);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(ownFolder(), ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}

// The configured SQL calls of the shipped config.xml, as the command finds
// them, so that the front ends look for wrappers as they do in a real scan.
const scanner::frontend::SqlCalls& shippedSqlCalls() {
    static const scanner::frontend::SqlCalls calls = [] {
        scanner::frontend::SqlCalls out;
        const auto check = scanner::configcheck::checkConfig(VIRODU_SHIPPED_CONFIG);
        // Only rules with flag 0 are taken. A function whose rules all have another flag gets no
        // entry at all, because out[name] is reached only for a rule that passes.
        for (const auto& [name, rules] : check.table)
            for (const auto& r : rules)
                if (r.flag == 0) out[name].push_back({r.package, r.className, r.param});
        return out;
    }();
    return calls;
}

struct Scanned {
    scanner::ProgramModel model;
    scanner::scan::ScanSummary summary;
    std::string json;   // the model as written
    std::string said;   // the summary's counts and warnings, one a line
};

// Model, summary and front ends are made anew on each call, so the two runs that checkScan
// compares share none of these objects.
Scanned scan(const std::vector<scanner::scan::SourcePath>& paths, unsigned jobs) {
    Scanned out;
    scanner::scan::ScanOptions options;
    options.jobs = jobs;
    options.printWarnings = false;
    options.progressAboveFiles = SIZE_MAX;
    options.sqlCalls = &shippedSqlCalls();
    const auto frontEnds = scanner::frontend::makeFrontEnds();
    scanner::scan::scanFiles(paths, frontEnds, options, out.model, out.summary);
    std::ostringstream json;
    scanner::scan::writeModel(json, out.model);
    out.json = json.str();
    const auto& s = out.summary;
    // Every count and warning that should not depend on the thread count goes into this string; a
    // summary field left out of it is not compared.
    out.said = "files " + std::to_string(s.files) + " skipped " + std::to_string(s.skippedFiles) + " syntax " +
               std::to_string(s.syntaxErrorFiles) + " out of time " + std::to_string(s.outOfTimeFiles) + " statements " + std::to_string(s.statements) + " cut " +
               std::to_string(s.cutValues) + " wrappers " + std::to_string(s.wrappers.size()) + "\n";
    for (const auto& w : s.warnings) out.said += scanner::scan::formatWarning(w) + "\n";
    for (const auto& w : s.wrappers) out.said += w.function + " " + std::to_string(w.parameter) + " " + w.reaches + "\n";
    return out;
}

// The byte bound applies to the sum of the alternatives, not to each one: texts of 10 and 20 bytes
// count as 30. The number of alternatives is checked first, and a run of fewer than two is not
// measured.
void checkTexts(const scanner::ProgramModel& model, scanner::TextRef one, scanner::TextRun run, const char* where) {
    if (run.count > scanner::values::kMaxAlternatives)
        breach(std::string(where) + " has more alternatives than the bound", std::to_string(run.count));
    if (run.count < 2) return;
    std::size_t bytes = 0;
    for (std::string_view text : model.texts(one, run)) bytes += text.size();
    if (bytes > scanner::values::kMaxBytes)
        breach(std::string(where) + "'s alternatives hold more bytes than the bound", std::to_string(bytes));
}

// Only at the start of a message: elsewhere the words may be quoted from the file.
bool threw(const std::string& message) {
    static const std::vector<std::string> languages = [] {
        std::vector<std::string> out;
        for (const auto& frontEnd : scanner::frontend::makeFrontEnds()) out.emplace_back(frontEnd->language());
        return out;
    }();
    for (const std::string& language : languages)
        if (message.rfind(language + std::string(kFrontEndFailed), 0) == 0) return true;
    return false;
}

void checkBounds(const Scanned& s) {
    const scanner::ProgramModel& m = s.model;
    for (const auto& st : m.statements) checkTexts(m, st.sql, st.alternatives, "a statement");
    for (const auto& n : m.nodes) checkTexts(m, n.text, n.alternatives, "a node");
    std::size_t cutWarnings = 0;
    for (const auto& w : s.summary.warnings) {
        if (threw(w.message)) breach("a front end threw", scanner::scan::formatWarning(w));
        // Only totals are compared: 2 cut values with 3 warnings that have a line pass, 3 with 2
        // are a breach.
        if (w.line != 0) ++cutWarnings;
    }
    // Each cut value is warned of at its line; line-less warnings are about the whole file.
    if (s.summary.cutValues > cutWarnings)
        breach("cut values without their warnings", s.said);
}

}  // namespace

// Empty input gives one empty file, and a marker at the very end gives an empty last file. In
// "a\n@@file@@\nb" the marker is found at 1 and is 10 bytes long, so the second text starts at 11.
std::vector<InputFile> splitInput(const std::uint8_t* data, std::size_t size, const std::string& extension) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view marker(kFileMarker);
    std::vector<InputFile> files;
    std::size_t from = 0;
    while (files.size() < kMaxFiles) {
        std::size_t to = bytes.find(marker, from);
        // The fourth file takes all the remaining bytes, later markers included, so nothing of the
        // input is dropped.
        if (to == std::string_view::npos || files.size() + 1 == kMaxFiles) to = bytes.size();
        const std::string_view text = bytes.substr(from, to - from);
        // One invalid file discards the whole input, including files already split off.
        if (scanner::scan::firstInvalidUtf8(text)) return {};
        files.push_back({std::string(kFolder) + "/f" + std::to_string(files.size()) + extension, std::string(text)});
        if (to == bytes.size()) break;
        from = to + marker.size();
    }
    return files;
}

void checkScan(const std::vector<InputFile>& files) {
    const fs::path& root = ownFolder();
    std::error_code ignored;
    // Without this, an input of two files would leave the third file of an earlier input beside
    // its own.
    fs::remove_all(root / kFolder, ignored);
    fs::create_directories(root / kFolder);
    std::vector<scanner::scan::SourcePath> paths;
    for (const InputFile& f : files) {
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the scan reads them; binary mode keeps line ends as they are.
        std::ofstream(root / f.name, std::ios::binary) << f.text;
        paths.push_back({root / f.name, f.name});
    }

    const Scanned one = scan(paths, 1);
    const Scanned many = scan(paths, kManyThreads);
    if (one.json != many.json) breach("the model differs on " + std::to_string(kManyThreads) + " threads", one.json + "\n---\n" + many.json);
    if (one.said != many.said) breach("the summary differs on " + std::to_string(kManyThreads) + " threads", one.said + "\n---\n" + many.said);

    scanner::ProgramModel back;
    std::string error;
    // From here on one run is enough, since both gave the same model text and summary.
    if (!scanner::parseModel(one.json, "scanned", back, error)) breach("the model's reader refuses the scan's model", error + "\n" + one.json);
    std::ostringstream again;
    scanner::scan::writeModel(again, back);
    if (again.str() != one.json) breach("the model reads back otherwise", one.json + "\n---\n" + again.str());
    checkBounds(one);
}

}  // namespace fuzzkit
