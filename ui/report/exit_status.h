// The program's exit statuses: what the report of an outcome decides, and what the command line
// returns.
#pragma once

namespace piko {

// Exit statuses of the program.
enum ExitStatus : int {
    kExitSuccess = 0,  // the export completed
    kExitFailed = 1,   // the export started and failed
    kExitUsage = 2,    // too few arguments, or the source was not found
};

}  // namespace piko
