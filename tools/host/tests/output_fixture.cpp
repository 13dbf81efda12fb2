// Prints a run record made from its arguments in one output format, so that
// scripts can feed hostile names to the outputs and read them back with real
// readers (Python's csv, the SARIF validator, a browser).
//
//   virodu_output_fixture FORMAT FILE CALLEE TABLE [FILE CALLEE TABLE ...]
//
// Each triple is statement n (line n) of FILE: a call of CALLEE with TABLE as
// its literal argument, or SQL text when CALLEE is empty. It gives one table
// occurrence of TABLE (access read, write, ddl, unknown in turn), a flag
// 1 to 4 in turn with TABLE as its text, an unparsed SQL text and a front-end
// warning that both carry TABLE. The scanned root is /scan/root.
#include <cstdio>
#include <string>

#include "tools/host/output/Csv.h"
#include "tools/host/output/Html.h"
#include "tools/host/output/Sarif.h"
#include "tools/host/tests/RecordBuilder.h"

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: virodu_output_fixture sarif|csv|html [FILE CALLEE TABLE]...\n");
        return 2;
    }
    constexpr host::Access kAccessTurn[] = {host::Access::Read, host::Access::Write, host::Access::Ddl,
                                            host::Access::Unknown};
    const std::string format = argv[1];
    host::test::RecordBuilder b;
    std::vector<host::OutputWarning> warnings;
    for (int i = 2, n = 0; i + 2 < argc; i += 3, ++n) {
        const std::string file = argv[i], callee = argv[i + 1], table = argv[i + 2];
        const std::int32_t line = n + 1;
        const std::uint32_t s = callee.empty() ? b.sql(file, line, table)
                                               : b.code(file, line, {host::test::call(callee, {host::test::literal(table)})});
        b.table(s, table, kAccessTurn[n % 4]).flag(s, n % 4 + 1, table).unparsed(s, "syntax error at " + table, table);
        warnings.push_back({file, line, table});
    }
    const host::RunOutcome outcome;
    const host::ReportInput input{b.model, b.record, outcome, warnings, "/scan/root"};
    if (format == "sarif") {
        host::printSarif(stdout, input);
    } else if (format == "csv") {
        host::printCsv(stdout, b.model, b.record);
    } else if (format == "html") {
        host::printHtml(stdout, input, "");
    } else {
        std::fprintf(stderr, "virodu_output_fixture: unknown format '%s'\n", format.c_str());
        return 2;
    }
    return 0;
}
