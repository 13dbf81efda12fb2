// Fuzzes the configuration loader: the bytes are config.xml. Each input builds
// a report object over them (the plug-in's sources are linked in, so that the
// object can be destroyed again and memory stays flat), runs it over a small
// fixed program whose calls probe the table, and checks the warning box, the
// log lines, the reports and every hand-back against the reference model.
// Odd-sized inputs run with a host whose language is "Chinese".
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "fuzz/OwnFolder.h"
#include "fuzz/Reference.h"
#include "sql/VORKSql.h"
#include "tests/support/FakeHost.h"

namespace {

// Names, packages and classes that the seed corpus configures, each call
// with an SQL argument, a plain one and a missing one, and a target.
const char* const kNames[] = {"q", "exec", "", "Key"};
const char* const kScopes[][2] = {{"", ""}, {"p", "c"}, {"db", "Conn"}};

fake::Program probeProgram() {
    fake::Stmt calls;
    for (const char* name : kNames) {
        for (const auto& scope : kScopes) {
            fake::Node c = fake::call(name, scope[0], scope[1]);
            c.args = {fake::arg("select", fake::tables({"t"})), fake::arg("x"), fake::arg("gone")};
            c.args[2].null = true;
            c.target = std::make_shared<fake::Node>(fake::leaf(0, 0, "target"));
            calls.nodes.push_back(std::move(c));
        }
    }
    fake::Stmt sql;
    sql.type = 16;
    sql.sql = fake::tables({"s"});
    fake::Program program;
    program.stmts = {calls, sql};
    return program;
}

std::string configPath;
fake::Program probe;
int capture = -1;  // receives what the plug-in writes to standard error
int realStderr = -1;

// Builds a report object for `host`, runs it once (its result in `result`) and
// destroys it; gives what it showed on standard error while it was built.
std::string buildAndRun(fake::FakeHost& host, int& result) {
    std::fflush(stderr);
    if (ftruncate(capture, 0) != 0 || lseek(capture, 0, SEEK_SET) != 0) std::abort();
    dup2(capture, STDERR_FILENO);
    {
        vork::VORKSql report(&host);
        std::fflush(stderr);
        dup2(realStderr, STDERR_FILENO);
        result = report.execute(0);
    }
    std::string text(static_cast<std::size_t>(lseek(capture, 0, SEEK_END)), '\0');
    if (pread(capture, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) std::abort();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
    configPath = fuzzkit::enterOwnFolder(*argv);
    probe = probeProgram();
    std::FILE* sink = std::tmpfile();
    if (sink == nullptr) std::abort();
    capture = fileno(sink);
    realStderr = dup(STDERR_FILENO);
    // Sanitizer reports must not vanish into the capture.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(realStderr)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzkit::writeFile(configPath, bytes);

    fake::Program program = probe;
    program.language = size % 2 == 1 ? "Chinese" : "English";
    const ref::Load load = ref::expectLoad(bytes, program.language);
    ref::Outcome expected;
    expected.logs = load.logs;
    const int want = ref::expectRun(program, load.table, 0, expected);

    fake::FakeHost host(program);
    int got = 0;
    const std::string boxes = buildAndRun(host, got);
    const std::string box = load.caption.empty() ? "" : load.caption + ": " + configPath + "\n";
    ref::mustHold(boxes == box, "box [" + boxes + "], the model [" + box + "]");
    ref::mustHold(got == want, "execute gave " + std::to_string(got) + ", the model " + std::to_string(want));
    ref::mustEqual(expected, ref::observed(host), "load and run");
    const std::vector<std::string> errors = host.ledgerErrors();
    for (const std::string& e : errors) std::fprintf(stderr, "ledger: %s\n", e.c_str());
    ref::mustHold(errors.empty(), "hand-back errors");
    return 0;
}
