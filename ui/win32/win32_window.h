// The program's window on Windows, for the program's start-up to call.
#pragma once

namespace piko::win32 {

// The interactive mode, for a start with no arguments: the main window in the new format with
// both boxes empty, until the user closes it. Returns the program's exit status. Needs the
// program's resources (its manifest, icon, dialogs and version information: piko_win32_resources).
int RunWindow();

}  // namespace piko::win32
