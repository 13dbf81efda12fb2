// virodu-parse-floor: what every scanner of Java, Python and Go pays at
// least, measured alone: the source files that the scan would read, each
// read, checked and parsed by tree-sitter with its language's grammar, the
// tree then dropped. On one thread by default; scanner/bench/bench_scan.sh and
// bench_flow.sh compare the scan with it. With --jobs N the files are spread
// over N threads, largest first as the scan reads them, so that the CPU time
// a file costs on many threads at once can be set against its cost on one:
// what the machine takes of a parallel scan before any of the scan's own work.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "scanner/frontend/Parallel.h"
#include "scanner/scan/SourceRead.h"
#include "scanner/scan/Walk.h"

extern "C" const TSLanguage* tree_sitter_java();
extern "C" const TSLanguage* tree_sitter_python();
extern "C" const TSLanguage* tree_sitter_go();

namespace {

constexpr std::string_view kJobsOption = "--jobs";

const TSLanguage* grammarOf(std::string_view extension) {
    if (extension == ".java") return tree_sitter_java();
    if (extension == ".py") return tree_sitter_python();
    if (extension == ".go") return tree_sitter_go();
    return nullptr;
}

struct ParserDelete {
    void operator()(TSParser* p) const { ts_parser_delete(p); }
};

// Each thread's own parser, made on its first file.
TSParser* threadParser() {
    thread_local std::unique_ptr<TSParser, ParserDelete> parser(ts_parser_new());
    return parser.get();
}

}  // namespace

int main(int argc, char** argv) {
    unsigned jobs = 1;
    int first = 1;
    if (argc > 2 && argv[1] == kJobsOption) {
        jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: virodu-parse-floor [--jobs N] FOLDER...\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    std::vector<scanner::scan::SourcePath> files;
    std::vector<scanner::scan::ScanWarning> warnings;
    for (int i = first; i < argc; ++i)
        scanner::scan::walkTree(argv[i], [](std::string_view e) { return grammarOf(e) != nullptr; }, files, warnings);

    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (jobs > 1) {
        std::vector<std::uintmax_t> sizes(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::error_code ignored;
            sizes[i] = std::filesystem::file_size(files[i].path, ignored);
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    }
    std::atomic<std::size_t> bytes{0}, lines{0}, parsed{0}, withErrors{0};
    scanner::frontend::forEachIndex(files.size(), jobs, [&](std::size_t k) {
        const scanner::scan::SourcePath& file = files[order[k]];
        scanner::scan::ReadFailure failure;
        const auto text = scanner::scan::readSource(file.path, failure);
        if (!text) return;
        TSParser* parser = threadParser();
        ts_parser_set_language(parser, grammarOf(scanner::scan::lowerExtension(file.path)));
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text->data(), static_cast<std::uint32_t>(text->size()));
        if (tree == nullptr) return;
        if (ts_node_has_error(ts_tree_root_node(tree))) ++withErrors;
        ts_tree_delete(tree);
        ++parsed;
        bytes += text->size();
        lines += static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // std::clock is the process's CPU time, every thread's together.
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::printf("files %zu\nparsed %zu\nwith_errors %zu\nbytes %zu\nlines %zu\nseconds %.3f\ncpu_seconds %.3f\njobs %u\n",
                files.size(), parsed.load(), withErrors.load(), bytes.load(), lines.load(), seconds, cpu, jobs);
    return 0;
}
