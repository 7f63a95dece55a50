#include "program_arguments.h"

namespace piko {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // A program can be started with no arguments at all, not even its name.
    if (argc < 1 || argv == nullptr) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace piko
