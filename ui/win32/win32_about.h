// The version-information box: the program's name and version, its copyright and its icon, read
// at run time from the program file's version resource.
#pragma once

#include <windows.h>

#include <string>

namespace piko::win32 {

// What the version resource of the running program says.
struct ProgramVersion {
    std::wstring productName;
    int major = 0;
    int minor = 0;
    std::wstring copyright;
};

// Read from the program file; where it carries no version resource, the build's own values.
ProgramVersion ReadProgramVersion();

// "PIKO to Fennick ver 1.30": the name, " ver ", the major and the minor version in decimal.
std::wstring VersionLineOf(const ProgramVersion& version);

// Shows the box modally over `owner`, centred on it; OK, Enter or the close box close it.
void ShowAbout(HWND owner);

}  // namespace piko::win32
