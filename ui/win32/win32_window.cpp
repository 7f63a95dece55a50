/*
 * Sets up OLE and the common controls, makes the main window and pumps the thread's messages until
 * WM_QUIT, whose code becomes the exit status. Locals are destroyed in reverse order, so the
 * window goes while the message box and OLE still exist.
 */
#include "win32_window.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
// clang-format on

#include "win32_main_window.h"
#include "win32_message_box.h"

namespace piko::win32 {

namespace {

// COM on the window's thread, in the apartment the shell's folder browser and the screen
// readers' annotations need.
class Ole {
  public:
    Ole() : ready_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~Ole() {
        // Only a successful OleInitialize may be balanced.
        if (ready_) OleUninitialize();
    }
    Ole(const Ole&) = delete;
    Ole& operator=(const Ole&) = delete;

  private:
    bool ready_;
};

}  // namespace

int RunWindowMode(Exporter exporter) {
    Ole ole;
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    Win32MessageBox boxes;
    InstalledMessageBox installed(&boxes);
    MainWindow window(std::move(exporter));
    if (window.Handle() == nullptr) return 1;
    boxes.SetOwner(window.Handle());
    window.Form_Load();
    MSG message{};
    BOOL got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        // GetMessageW gives -1 on an error, which a plain test for nonzero would take for a
        // message.
        if (got == -1) return 1;
        // A message taken as dialog input must not be dispatched a second time.
        if (window.TakesDialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int RunWindow() { return RunWindowMode(); }

}  // namespace piko::win32
