// Texts between the program (UTF-8, paths as the engine's bytes) and the window system (UTF-16).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace piko::win32 {

// A text for the window system. Bytes that are no UTF-8 (never in the program's own texts) are
// shown as the user reads a path: decoded name by name, else as "\xHH".
std::wstring Wide(std::string_view utf8);
// A text from the window system; a lone surrogate is kept, so a path given back opens again.
std::string Utf8(std::wstring_view wide);

// The whole text of a window.
std::wstring TextOf(HWND window);

// A box that holds a path. A path that reads as UTF-16 is shown as it is; one that does not
// (the bytes of a name inside an archive, in code page 932) is shown decoded, and its bytes are
// given back for as long as the box shows it unchanged.
class PathBox {
  public:
    void Attach(HWND box) { box_ = box; }
    HWND Handle() const { return box_; }
    std::string Path() const;
    void SetPath(const std::string& path);

  private:
    HWND box_ = nullptr;
    std::wstring shown_;
    std::string bytes_;
};

}  // namespace piko::win32
