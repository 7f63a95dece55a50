#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

// The new-format scan keeps one folder open for every level of the tree it is in; a deep tree
// needs more descriptors than the usual soft limit.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> pieces(argv + 1, argv + argc);
    if (pieces.size() == 1 && (pieces[0] == "--help" || pieces[0] == "--version")) {
        std::fputs((pieces[0] == "--help" ? piko::UsageText() : piko::VersionLine() + "\n").c_str(),
                   stdout);
        return piko::kExitSuccess;
    }
    if (pieces.empty()) {
        std::fputs(piko::UsageText().c_str(), stderr);
        return piko::kExitUsage;
    }
    RaiseOpenFileLimit();
    return piko::RunCommandLine(pieces);
}
