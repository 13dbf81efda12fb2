#include "scanner/scan/Scan.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "scanner/frontend/Parallel.h"
#include "scanner/frontend/FreedMemory.h"
#include "scanner/frontend/ParseBudget.h"
#include "scanner/frontend/ParseMemory.h"
#include "scanner/scan/ByteBudget.h"
#include "scanner/scan/ModelBuild.h"
#include "scanner/scan/SourceRead.h"
#include "scanner/scan/TranslateWaves.h"
#include "scanner/scan/Walk.h"

namespace scanner::scan {
namespace {

using frontend::FileModel;
using frontend::forEachIndex;
using frontend::FrontEnd;
using frontend::Unit;

constexpr std::size_t kProgressSteps = 10;
// Files whose sizes one thread looks up at a time before the read.
constexpr std::size_t kSizedAtOnce = 64;
// While translate frees the units and the model grows, the freed pages go
// back to the system after each this many bytes of source joined: every 1,000
// files let the JDK's sources (50 MB) hold 15 MB more at their peak, and every
// 2 MB let Django's (5 MB) peak in translate, 5 MB above the end of its read;
// every 256 KB holds translate within 1 MB of it, and Debian's Go sources
// 5 MB lower, for 1% of the scan's time (the trims' share in perf's samples).
constexpr std::size_t kTrimEverySourceBytes = std::size_t{256} << 10;
// The source bytes parsed at once over all threads, each file's bytes
// weighed by its front ends' parseWeight (calibre's 15-thread scan: 385 MB
// with Python counted as Java, 300 to 330 MB weighed): at least this, so that
// files of the usual tens of kilobytes never wait, and room for the three
// largest files side by side. With room for one, Go's x/text tables (5.4,
// 4.9 and 3.9 MB) parsed one after another while the other threads idled,
// and the 15-thread scan of Debian's Go sources took twice as long as with no
// bound; with room for two it was still a fifth slower, with three not.
constexpr std::size_t kParsedBytesAtOnce = std::size_t{4} << 20;
constexpr std::size_t kLargestFilesAtOnce = 3;
// On several threads a file's parse starts only while the trees being parsed
// take at most this many bytes of pages, as a tree's size is foretold badly
// by its file's (x/text's generated tables: 90 times). On 15 threads calibre
// src peaked at 259 to 270 MB without it, 210 to 239 MB with it; 32 MB held
// it at 216 MB but made its scan a fifth slower.
constexpr std::size_t kParsePagesAtOnce = std::size_t{64} << 20;
// And the trees being parsed grow to at most this many bytes of pages at
// once, a large one waiting for room inside its parse while another runs
// (frontend::setParseRoom): calibre's four code point tables (400 KB each,
// trees of 78 MB) started side by side under the bound above, as did Go's
// x/text tables. 15 threads, three runs each: Go's sources 188 to 190 MB
// against 193 to 253 MB without; calibre src 187 to 190 against 185 to 234;
// with 64 MB calibre's tables parsed one by one and the last ended beside
// all the units (212 to 225 MB), with 128 MB Go's held up to 220 MB.
constexpr std::size_t kParseRoom = std::size_t{96} << 20;
constexpr std::size_t kTrimAfterFileBytes = std::size_t{256} << 10;
// On several threads translate runs in waves (TranslateWaves), and between
// two, while the workers wait, the pages of the units freed go back to the
// system: a trim beside fourteen busy workers took 50 to 90 ms and slowed
// them all (each page handed back flushes the TLB of every core that runs one
// of them), where alone it takes a few. Each wave adds about this much to the
// model: waves of 8 MB of source added 7 to 8 MB of the JDK's model each but
// 26 MB of calibre's, whose 15-thread scan peaked at the end of its first
// wave, 32 MB above its start. Waves of half the source left held the whole
// JDK (193 MiB) 50 MB higher on 15 threads.
constexpr WaveBounds kTranslateWaves{std::size_t{8} << 20, std::size_t{512} << 10, std::size_t{32} << 20};
// The first wave's model per byte of source, before the wave tells it:
// Python's, the most of the front ends (calibre's: 4.2).
constexpr double kFirstWaveModelPerSourceByte = 4;
// Generous bounds of the model's size per byte of source (the JDK's sources
// give a node per 105 bytes, a statement per 200 and a byte of text per 5).
constexpr std::size_t kSourceBytesPerNode = 32;
constexpr std::size_t kSourceBytesPerStatement = 64;
constexpr std::size_t kSourceBytesPerText = 2;
// A value flow that did not settle names this many of its functions in its
// warning; the rest are counted.
constexpr std::size_t kUnsettledNamesShown = 5;

// The program-wide warning of a front end whose value flow did not settle,
// placed at its language, as the flow spans files.
ScanWarning unsettledWarning(std::string_view language, const frontend::UnsettledTexts& unsettled) {
    const std::vector<std::string>& names = unsettled.functions;
    std::string what;
    if (unsettled.fields != 0) what = std::to_string(unsettled.fields) + (unsettled.fields == 1 ? " field" : " fields");
    if (!names.empty()) {
        what += std::string(what.empty() ? "" : " and ") + "the parameters of " + std::to_string(names.size()) +
                (names.size() == 1 ? " function (" : " functions (");
        for (std::size_t i = 0; i < names.size() && i < kUnsettledNamesShown; ++i) what += (i ? ", " : "") + names[i];
        if (names.size() > kUnsettledNamesShown) what += ", and " + std::to_string(names.size() - kUnsettledNamesShown) + " more";
        what += ")";
    }
    return ScanWarning{"(" + std::string(language) + ")", 0,
                       "the texts of " + what + " did not settle within the value flow's rounds; they may lack alternatives"};
}

constexpr const char* kSyntaxErrors = "syntax errors; the parser recovered and the file was scanned, some statements may be missing";
constexpr const char* kSyntaxErrorsFrom =
    "syntax errors, the first on this line; the parser recovered and the file was scanned, some statements may be missing";

// One file's way through the scan. Written by one worker at a time; the
// joining reads it after that worker is done.
struct FileWork {
    std::vector<std::unique_ptr<Unit>> units;  // per front end, in registry order; null where none
    std::vector<ScanWarning> warnings;
    std::size_t bytes = 0;
    bool skipped = false;
    bool syntaxErrors = false;
    std::int32_t firstErrorLine = 0;  // the first of the front ends' first errors; 0: not known
    bool outOfTime = false;
    std::uint32_t cutValues = 0;
    ProgramModel part;  // the file's statements, flattened on the worker, until they are joined
};

// The bytes that the model's own arrays take.
std::size_t modelBytes(const ProgramModel& m) {
    return m.statements.size() * sizeof(m.statements[0]) + m.nodes.size() * sizeof(m.nodes[0]) +
           m.alternatives.size() * sizeof(m.alternatives[0]) + m.types.size() * sizeof(m.types[0]) + m.pool.size();
}

// The heaviest parse among the front ends that read files of `extension`.
std::size_t parseWeight(const std::vector<std::unique_ptr<FrontEnd>>& frontEnds, const std::string& extension) {
    std::size_t weight = 1;
    for (const std::unique_ptr<FrontEnd>& f : frontEnds)
        if (f->accepts(extension)) weight = std::max(weight, f->parseWeight());
    return weight;
}

// The front ends' units of files already translated are many small blocks
// that glibc keeps mapped, while the model grows in large fresh ones: handing
// the free pages back as the scan goes keeps the peak near the larger of the
// two instead of their sum (a quarter less over the JDK's sources).
using frontend::returnFreedMemory;

// Merges `extra` into `into` by line; on equal lines `into`'s statements
// (earlier front ends) come first. Each list keeps its own order.
void mergeByLine(std::vector<frontend::Statement>& into, std::vector<frontend::Statement>&& extra) {
    if (extra.empty()) return;
    if (into.empty()) {
        into = std::move(extra);
        return;
    }
    std::vector<frontend::Statement> merged;
    merged.reserve(into.size() + extra.size());
    std::merge(std::make_move_iterator(into.begin()), std::make_move_iterator(into.end()),
               std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()), std::back_inserter(merged),
               [](const frontend::Statement& a, const frontend::Statement& b) { return a.line < b.line; });
    into = std::move(merged);
}

class Progress {
public:
    Progress(std::size_t total, const ScanOptions& options)
        : total_(total), step_(total > options.progressAboveFiles ? (total + kProgressSteps - 1) / kProgressSteps : 0) {}

    // Called with a running count, one thread at a time.
    void at(std::size_t done, const char* what, std::size_t statements, bool showStatements) {
        if (step_ == 0 || (done % step_ != 0 && done != total_)) return;
        if (showStatements) {
            std::fprintf(stderr, "virodu: %s %zu of %zu files, %zu statements\n", what, done, total_, statements);
        } else {
            std::fprintf(stderr, "virodu: %s %zu of %zu files\n", what, done, total_);
        }
        std::fflush(stderr);
    }

private:
    std::size_t total_;
    std::size_t step_;
};

// A message as one line: a front end may quote source text, which can hold
// line breaks and other control characters; each is escaped as a name is.
std::string oneLine(std::string_view message) { return shownName(message); }

// The warning for a front end that threw on a file; called inside the catch.
ScanWarning frontEndFailure(const FrontEnd& frontEnd, const std::string& file) {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    return ScanWarning{file, 0, std::string(frontEnd.language()) + " front end failed: " + what +
                                    "; its part of the file is skipped"};
}

}  // namespace

std::string formatWarning(const ScanWarning& warning) {
    std::string line = "virodu: " + warning.file;
    if (warning.line != 0) line += ":" + std::to_string(warning.line);
    return line + ": warning: " + warning.message;
}

unsigned threadCount(unsigned jobs) {
    if (jobs != 0) return jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

void scanFiles(const std::vector<SourcePath>& files, const std::vector<std::unique_ptr<FrontEnd>>& frontEnds,
               const ScanOptions& options, ProgramModel& model, ScanSummary& summary) {
    const unsigned threads = threadCount(options.jobs);
    std::vector<FileWork> work(files.size());
    std::mutex lock;  // guards the progress counts and who joins
    Progress progress(files.size(), options);

    // Read: each file once, by every front end of its extension. On several
    // threads the largest first, so that they overlap the many small ones
    // instead of ending the read alone; on one, in file order, which leaves
    // the allocator's free lists less torn (8 MB less over the JDK).
    std::size_t read = 0;
    std::vector<std::size_t> sizes(files.size());
    std::vector<std::size_t> weights(files.size());  // what each file's parse weighs in the budget
    std::vector<std::size_t> order(files.size());
    // A system call each, on the threads: one after another they took
    // 0.01 s of the JDK's sources' 15-thread scan, all of it serial.
    forEachIndex((files.size() + kSizedAtOnce - 1) / kSizedAtOnce, threads, [&](std::size_t chunk) {
        for (std::size_t i = chunk * kSizedAtOnce; i < files.size() && i < (chunk + 1) * kSizedAtOnce; ++i) {
            std::error_code ignored;  // an unreadable file is told of by readSource
            const std::uintmax_t size = std::filesystem::file_size(files[i].path, ignored);
            sizes[i] = ignored ? 0 : static_cast<std::size_t>(size);
            weights[i] = sizes[i] * parseWeight(frontEnds, lowerExtension(files[i].path));
            order[i] = i;
        }
    });
    if (threads > 1)
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
    ByteBudget parsing(budgetFor(weights, kParsedBytesAtOnce, kLargestFilesAtOnce));
    const frontend::ScopedParseRoom room(threads > 1 ? kParseRoom : 0);
    auto readFile = [&](std::size_t k) {
        const std::size_t i = order[k];
        FileWork& w = work[i];
        const std::string extension = lowerExtension(files[i].path);
        w.units.resize(frontEnds.size());
        if (threads > 1) frontend::waitForParseRoom(kParsePagesAtOnce);
        ReadFailure failure;
        std::optional<std::string> text = readSource(files[i].path, failure);
        if (!text) {
            w.skipped = true;
            w.warnings.push_back(ScanWarning{files[i].shown, failure.line, failure.message});
        } else {
            w.bytes = text->size();
            const frontend::SourceFile source{files[i].shown, std::move(*text), files[i].namedAs};
            for (std::size_t f = 0; f < frontEnds.size(); ++f) {
                if (!frontEnds[f]->accepts(extension)) continue;
                try {
                    w.units[f] = frontEnds[f]->read(source);
                } catch (...) {
                    w.warnings.push_back(frontEndFailure(*frontEnds[f], files[i].shown));
                }
            }
            // A large file's read frees, beside its tree's own pages, the
            // reader's room grown for it into this thread's arena, where the
            // other threads would not reuse it; before the next large file
            // may start, those pages go back to the system (measured: the
            // 15-thread peak is higher without). One thread reuses them
            // itself, and would only fault them in again.
            if (threads > 1 && w.bytes >= kTrimAfterFileBytes) returnFreedMemory();
        }
        const std::lock_guard<std::mutex> hold(lock);
        progress.at(++read, "read", 0, false);
    };
    forEachWithinBudget(
        files.size(), threads, parsing, [&](std::size_t k) { return weights[order[k]]; }, readFile);
    // The pages that this thread kept for the next file's tree are no
    // longer needed: on one thread, 1.2 MB through link and translate.
    frontend::releaseThreadParsePool();
    returnFreedMemory();

    // Link: each front end sees its units of the whole program at once, in
    // file order. The last front ends first: the ORMs' links drop what they
    // read before the languages' links, which build the most, begin.
    for (std::size_t f = frontEnds.size(); f-- > 0;) {
        std::vector<Unit*> units;
        for (FileWork& w : work)
            if (w.units[f]) units.push_back(w.units[f].get());
        frontEnds[f]->setSqlCalls(options.sqlCalls);
        frontEnds[f]->setThreads(threads);
        if (units.empty()) continue;
        frontEnds[f]->link(units);
        // What this link dropped lies among the units that the next links
        // read; its pages go back rather than wait for reuse.
        returnFreedMemory();
    }
    for (std::size_t f = 0; f < frontEnds.size(); ++f) {
        for (frontend::WrapperInfo& wrapper : frontEnds[f]->wrappers()) summary.wrappers.push_back(std::move(wrapper));
        if (const frontend::UnsettledTexts unsettled = frontEnds[f]->unsettledTexts(); !unsettled.empty()) {
            ++summary.unsettledFlows;
            ScanWarning warning = unsettledWarning(frontEnds[f]->language(), unsettled);
            warning.message = oneLine(warning.message);
            if (options.printWarnings) std::fprintf(stderr, "%s\n", formatWarning(warning).c_str());
            summary.warnings.push_back(std::move(warning));
        }
    }

    // On several threads translate runs in waves, between which the pages of
    // the units freed go back; one wave on one thread, which trims as it joins.
    WavePlan plan(kTranslateWaves, kFirstWaveModelPerSourceByte);
    const std::size_t firstWaveEnd = threads > 1 ? waveEnd(sizes, 0, plan.nextBytes()) : files.size();

    // What link built is kept until translate is done, while what it only
    // worked with goes back before the model starts to grow: with the first
    // wave's units when there are several waves (the model is then small,
    // and a trim here kept fourteen threads waiting), here otherwise.
    if (firstWaveEnd == files.size()) returnFreedMemory();

    // A vector that doubles holds its old and new blocks at once, the peak of
    // the scan; room reserved ahead is only address space until it is used.
    std::size_t bytes = 0;
    for (const FileWork& w : work) bytes += w.bytes;
    model.nodes.reserve(model.nodes.size() + bytes / kSourceBytesPerNode);
    model.statements.reserve(model.statements.size() + bytes / kSourceBytesPerStatement);
    model.pool.reserve(model.pool.size() + bytes / kSourceBytesPerText);

    // Translate and flatten on the workers; join in file order as soon as a
    // file's predecessors are joined, so that finished files do not pile up.
    std::vector<char> done(files.size(), 0);  // guarded by `lock`, as are `joined` and `joining`
    std::size_t joined = 0;
    bool joining = false;
    std::size_t joinedSinceTrim = 0;  // source bytes; the joiner's own
    // Units that a front end's link points into, freed when the scan returns.
    std::vector<std::vector<std::unique_ptr<Unit>>> kept(files.size());
    // Files joined, freed by a worker that finds another joining: the parts
    // were made in their workers' arenas, and freeing them on the joiner made
    // it wait for those arenas' locks (a quarter of the JDK's translate on
    // 15 threads). Guarded by `lock`.
    std::vector<FileWork> joinedWork;
    // The wave's files not yet translated, whether its units' pages go back
    // when it ends, and whether that was done beside the joiner. Guarded by `lock`.
    std::size_t untranslated = 0;
    bool trimAfterWave = false;
    bool waveTrimmed = false;
    auto join = [&](std::size_t i) -> FileWork {
        FileWork& w = work[i];
        ++summary.files;
        summary.cutValues += w.cutValues;
        if (w.skipped) ++summary.skippedFiles;
        if (w.outOfTime) {
            ++summary.outOfTimeFiles;
            w.warnings.insert(w.warnings.begin(), ScanWarning{files[i].shown, 0, frontend::outOfTimeMessage(w.bytes)});
        } else if (w.syntaxErrors) {
            ++summary.syntaxErrorFiles;
            w.warnings.insert(w.warnings.begin(), ScanWarning{files[i].shown, w.firstErrorLine,
                                                              w.firstErrorLine != 0 ? kSyntaxErrorsFrom : kSyntaxErrors});
        }
        try {
            appendModel(model, w.part);
            summary.statements += w.part.statements.size();
        } catch (const std::length_error& e) {
            w.warnings.push_back(ScanWarning{files[i].shown, 0, std::string(e.what()) + "; the file is left out"});
        }
        for (ScanWarning& warning : w.warnings) {
            warning.message = oneLine(warning.message);
            if (options.printWarnings) std::fprintf(stderr, "%s\n", formatWarning(warning).c_str());
            summary.warnings.push_back(std::move(warning));
        }
        // Moved out, not assigned over: assigning an empty string keeps the
        // room of the one it replaces, and each file's text pool would stay.
        FileWork spent = std::move(w);
        w = FileWork{};
        return spent;
    };
    auto translateFile = [&](std::size_t i) {
        FileWork& w = work[i];
        FileModel merged;
        for (std::size_t f = 0; f < frontEnds.size(); ++f) {
            if (!w.units[f]) continue;
            try {
                FileModel part = frontEnds[f]->translate(*w.units[f]);
                w.syntaxErrors = w.syntaxErrors || part.syntaxErrors;
                if (part.firstErrorLine != 0 && (w.firstErrorLine == 0 || part.firstErrorLine < w.firstErrorLine))
                    w.firstErrorLine = part.firstErrorLine;
                w.outOfTime = w.outOfTime || part.outOfTime;
                w.cutValues += part.cutValues;
                for (const frontend::Warning& warning : part.warnings)
                    w.warnings.push_back(ScanWarning{files[i].shown, warning.line, warning.message});
                mergeByLine(merged.statements, std::move(part.statements));
            } catch (...) {
                w.warnings.push_back(frontEndFailure(*frontEnds[f], files[i].shown));
            }
            if (frontEnds[f]->pointsIntoUnits()) {
                kept[i].push_back(std::move(w.units[f]));
            } else {
                w.units[f].reset();
            }
        }
        // What the other front ends made of a file that one could not parse in time is left
        // out too: the file is skipped, as its warning says, whichever parser gave up.
        if (w.outOfTime) merged.statements.clear();
        // Flattening here, not in the join, keeps the one-thread part of the scan to a copy.
        try {
            appendFile(w.part, files[i].shown, merged);
        } catch (const std::length_error& e) {
            w.part = ProgramModel{};
            w.warnings.push_back(ScanWarning{files[i].shown, 0, std::string(e.what()) + "; the file is left out"});
        }
        merged = FileModel{};
        // One worker at a time joins, outside the lock, so that the others
        // go on translating instead of waiting for the copy.
        std::unique_lock<std::mutex> hold(lock);
        done[i] = 1;
        const bool lastOfWave = --untranslated == 0;
        if (joining) {  // the joiner will come to it
            std::vector<FileWork> chores;
            chores.swap(joinedWork);
            // The wave's last translate hands its units' pages back beside
            // the joiner's last copies rather than after them, while the
            // other workers wait.
            const bool trim = lastOfWave && trimAfterWave;
            waveTrimmed = waveTrimmed || trim;
            hold.unlock();
            std::vector<FileWork>().swap(chores);
            if (trim) returnFreedMemory();
            return;
        }
        joining = true;
        while (joined < files.size() && done[joined]) {
            const std::size_t next = joined;
            hold.unlock();
            FileWork spent = join(next);
            joinedSinceTrim += sizes[next];
            if (threads == 1 && joinedSinceTrim >= kTrimEverySourceBytes) {
                returnFreedMemory();
                joinedSinceTrim = 0;
            }
            hold.lock();
            // Alone, nobody else would free it: it goes at the end of this round.
            if (threads > 1) joinedWork.push_back(std::move(spent));
            ++joined;
            progress.at(joined, "scanned", summary.statements, true);
        }
        joining = false;
    };
    for (std::size_t begin = 0; begin < files.size();) {
        const std::size_t end = begin == 0 ? firstWaveEnd : threads > 1 ? waveEnd(sizes, begin, plan.nextBytes()) : files.size();
        // The units of this wave go back; after the last wave, on several
        // threads, the caller's to hand back beside what comes next.
        untranslated = end - begin;
        trimAfterWave = end < files.size() || threads == 1;
        waveTrimmed = false;
        const std::size_t modelBefore = modelBytes(model);
        forEachIndex(end - begin, threads, [&](std::size_t k) { translateFile(begin + k); });
        std::size_t source = 0;
        for (std::size_t i = begin; i < end; ++i) source += sizes[i];
        plan.ran(source, modelBytes(model) - modelBefore);
        begin = end;
        std::vector<FileWork>().swap(joinedWork);
        if (trimAfterWave && !waveTrimmed) returnFreedMemory();
    }
}

}  // namespace scanner::scan
