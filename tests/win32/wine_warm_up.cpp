// Starts what a window program needs of Wine's services (the desktop, COM and its services) with
// no standard streams, before a test runs: a service that a test's program started would keep
// the test's output open after the test ended, and ctest would wait for it.
// clang-format off
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
// clang-format on

int wmain() {
    if (SUCCEEDED(OleInitialize(nullptr))) {
        // The shell's desktop folder, which the pickers open: COM's services start with it.
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetDesktopFolder(&desktop))) desktop->Release();
        OleUninitialize();
    }
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) DestroyWindow(window);
    return 0;
}
