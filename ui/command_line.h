// The command-line mode: one export from a source and a destination, without a window.
#pragma once

#include <string>
#include <vector>

namespace piko {

// Exit statuses of the program.
enum ExitStatus : int {
    kExitSuccess = 0,  // the export completed
    kExitFailed = 1,   // the export started and failed
    kExitUsage = 2,    // too few arguments, or the source was not found
};

// Runs the mode on the program's arguments (without the program's own name): the first is the
// source, the second the destination, any further ones are ignored. A file is exported as the old
// format, a folder as the new format. Every outcome is told in console lines ("title: text"):
// the completion on standard output, the rest on standard error; the result is the
// exit status.
int RunCommandLine(const std::vector<std::string>& pieces);

// "PIKO to Fennick ver 1.30"
std::string VersionLine();

std::string UsageText();

}  // namespace piko
