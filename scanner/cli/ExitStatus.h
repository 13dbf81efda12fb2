// The exit statuses of `virodu`, which the README lists with their meaning.
#pragma once

namespace scanner::cli {

constexpr int kExitClean = 0;      // the run gave 0 (warnings or not); check-config found no error
constexpr int kExitRunFailed = 1;  // the run gave -1 or a hand-back fault; check-config found an error
constexpr int kExitBadInput = 2;   // bad usage, input, plug-in or configuration: nothing was run
constexpr int kExitGate = 3;       // the run went well and a --fail-on condition holds

}  // namespace scanner::cli
