// Running virodu as a user does, for the tests that check what it
// prints: its exit status and both of its output streams.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace scanner::testing {

struct HostRun {
    int status = -1;  // the exit status; -1 when the host did not exit (a crash)
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `host` with `args` (quoted as a shell reads them) from the working
// folder `cwd` (none: this process's own), its output kept in `dir`; `env`
// ("NAME=value ", quoted as a shell reads it) goes before the command.
inline HostRun runHost(const std::string& host, const std::string& args, const std::filesystem::path& dir,
                       const std::filesystem::path& cwd = {}, const std::string& env = {}) {
    const std::filesystem::path out = dir / "stdout", err = dir / "stderr";
    std::string command;
    if (!cwd.empty()) command = "cd '" + cwd.string() + "' && ";
    command += env + "'" + host + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    return HostRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}  // namespace scanner::testing
