/*
 * Rebuilds the arguments as UTF-8 from the process's wide command line, since the narrow ones
 * passed in can lose characters.
 */
#include "program_arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "windows_support.h"

namespace piko {

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {};
    std::vector<std::string> arguments;
    // Entry 0 is the program's name, so "app a b" gives {a, b}.
    for (int i = 1; i < count; ++i) arguments.push_back(win::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace piko
