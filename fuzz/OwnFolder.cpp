#include "fuzz/OwnFolder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzkit {
namespace {

// Names the process that owns the folder it runs from; a child started by
// the fuzzer inherits it with another pid and so takes a folder of its own.
constexpr const char* kOwnerVariable = "VIRODU_FUZZ_FOLDER_OWNER";

std::string ownedFolder;
std::string ownedLink;

void removeFolder() {
    std::remove((ownedFolder + "/config.xml").c_str());
    std::remove(ownedLink.c_str());
    rmdir(ownedFolder.c_str());
}

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::abort();
}

}  // namespace

std::string enterOwnFolder(char** argv) {
    const std::string pid = std::to_string(getpid());
    const char* owner = std::getenv(kOwnerVariable);
    if (owner != nullptr && pid == owner) {
        // The module path is argv[0] as the kernel ran it: our link.
        ownedLink = argv[0];
        ownedFolder = ownedLink.substr(0, ownedLink.rfind('/'));
        std::atexit(removeFolder);
        return ownedFolder + "/config.xml";
    }

    char exe[PATH_MAX] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) fail("readlink /proc/self/exe");
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/virodu-fuzz";
    mkdir(base.c_str(), 0700);
    std::string folder = base + "/" + pid + "-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) fail("mkdtemp");
    const char* name = std::strrchr(exe, '/');
    static std::string link = folder + (name != nullptr ? name : "/fuzz");
    if (symlink(exe, link.c_str()) != 0) fail("symlink");
    setenv(kOwnerVariable, pid.c_str(), 1);
    argv[0] = link.data();
    execv(link.c_str(), argv);
    fail("execv");
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail(path.c_str());
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) fail(path.c_str());
    if (std::fclose(file) != 0) fail(path.c_str());
}

}  // namespace fuzzkit
