// Builds one report object from a copy of virOdu.dll, for check-boxes.sh: the
// warning box that the loader shows is read back from Wine's relay trace of
// MessageBoxA, which sees its real arguments. Without a display the box
// returns at once. Every log line that the loader writes goes to standard
// output, so that the script can tell that a box case logged nothing.
//
// Usage: virodu_box_probe <full path of virOdu.dll> <host language name>
// Exit code: 0 when registReport gave an object, 1 when it did not or the
// module would not load, 2 on wrong usage.
#include <windows.h>

#include <cstdio>

#include "host/IReport.h"
#include "tests/support/FakeHost.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: virodu_box_probe <module path> <language>\n", stderr);
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    // GetProcAddress gives a generic function pointer; the export's real type
    // is the host's RegistReportFn.
    auto regist = reinterpret_cast<RegistReportFn>(reinterpret_cast<void*>(GetProcAddress(module, "registReport")));
    if (regist == nullptr) {
        std::fputs("no registReport export\n", stderr);
        return 1;
    }
    fake::Program program;
    program.language = argv[2];
    fake::FakeHost host(program);
    IReport* report = regist(&host);
    for (const fake::LogLine& line : host.logs()) std::printf("log: %s\n", line.message.c_str());
    // The module stays loaded and the object is never destroyed, as in a host.
    return report != nullptr ? 0 : 1;
}
