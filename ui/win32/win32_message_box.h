// The program's message boxes as the system's own: MessageBoxW with the style values the boxes are
// specified by, and for a box with details a dialog of the same kind that lists them under the
// text, to be scrolled and copied.
#pragma once

#include <windows.h>

#include <string>

#include "message_box.h"

namespace piko::win32 {

class Win32MessageBox : public MessageBoxHandler {
  public:
    // Boxes are owned by `owner` (and keep it from input) while it is visible; otherwise they
    // stand alone.
    void SetOwner(HWND owner) { owner_ = owner; }

    MessageAnswer Show(const std::string& text, const std::string& title,
                       MessageStyle style) override;
    // The informative text as a paragraph under the text; the details in a list below both.
    MessageAnswer ShowWithExtras(const std::string& text, const std::string& title,
                                 MessageStyle style, const MessageExtras& extras) override;

  private:
    HWND Owner() const;
    HWND owner_ = nullptr;
};

// The text of a box with its informative paragraph, lines ended by CR LF.
std::wstring BoxText(const std::string& text, const std::string& informative);

// Installs a handler for the lifetime of the guard and puts the previous one back afterwards.
class InstalledMessageBox {
  public:
    explicit InstalledMessageBox(MessageBoxHandler* handler)
        : previous_(SetMessageBoxHandler(handler)) {}
    ~InstalledMessageBox() { SetMessageBoxHandler(previous_); }
    InstalledMessageBox(const InstalledMessageBox&) = delete;
    InstalledMessageBox& operator=(const InstalledMessageBox&) = delete;

  private:
    MessageBoxHandler* previous_;
};

}  // namespace piko::win32
