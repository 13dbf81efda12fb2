// The host's two uses of the checker: the check-config subcommand, and the
// check of the plug-in's config.xml that comes before every run.
#pragma once
#include <cstdio>
#include <string>

#include "scanner/configcheck/ConfigCheck.h"

namespace scanner::configcheck {

// "FILE:LINE:COLUMN: severity: message", one line per finding; notes only
// when `withNotes`.
void printFindings(std::FILE* out, const ConfigCheck& check, bool withNotes);

// "FILE: K Keys (F functions), R rules; E errors, W warnings, N notes" (with the warning
// box the plug-in would show, when it would show one).
std::string summaryLine(const ConfigCheck& check);

// The config.xml that the plug-in module at `modulePath` reads: the one in its folder.
std::string configBeside(const std::string& modulePath);

// virodu check-config [FILE]: checks `file`, or `defaultConfig` when it is
// empty. Prints the findings and the summary to standard output; returns the
// exit status: 0 without an error, 1 with one, 2 for a path that is not a
// readable file.
int runCheckConfig(const std::string& file, const std::string& defaultConfig);

// Checks `configPath` before a run and prints its errors and warnings to
// standard error. Returns -1 when the run may go on, else the exit status
// `refusedStatus` (errors found and `allowErrors` not given). When it goes on
// past errors, `goneOnPast` says so in a phrase for the run's summary; it is
// left empty otherwise.
int checkBeforeRun(const std::string& configPath, bool allowErrors, int refusedStatus, std::string& goneOnPast);

}  // namespace scanner::configcheck
