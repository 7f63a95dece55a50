// The window alone, as the program shows it when started without arguments: what the window
// tests start and drive.
#include "win32_window.h"

int wmain() { return piko::win32::RunWindow(); }
