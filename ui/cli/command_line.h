// The command-line mode: one export from a source and a destination, without a window.
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"

namespace piko {

// Runs the mode on the program's arguments (without the program's own name): the first is the
// source, the second the destination, any further ones are ignored. A file is exported as the old
// format, a folder as the new format. Every outcome is told in console lines ("title: text"):
// the completion on standard output, the rest on standard error, and never into the
// destination (a stream that is the destination's file gives its lines to the other one). The
// result is the exit status; once the outcome is decided, no signal changes it.
int RunCommandLine(const std::vector<std::string>& pieces);

// For tests: a function called once the outcome has been told, right before the status is
// returned (nothing when unset), to send a signal at that point. Not for the program's own use.
namespace told_seam {
using Hook = void (*)();
void SetHook(Hook hook);
}  // namespace told_seam

// "PIKO to Fennick ver 1.30"
std::string VersionLine();

std::string UsageText();

}  // namespace piko
