// The arguments the program was started with, as the engine's strings.
#pragma once

#include <string>
#include <vector>

namespace piko {

// The arguments after the program's own name: on POSIX systems `argv` as it stands (bytes, as
// the file system takes them); on Windows the system's UTF-16 command line as UTF-8, a lone
// surrogate kept so that the name it is part of still opens (`argv` is the runtime's code page
// translation, which loses every character that page lacks, and is not read).
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace piko
