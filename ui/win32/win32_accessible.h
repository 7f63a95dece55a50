// Names for screen readers. The system names a control by its caption, or a field by the label
// before it in the tab order; the main window's tab order puts its buttons between the labels and
// their fields, so each control is given its name itself, spoken without the access-key mark,
// which a screen reader announces on its own.
#pragma once

#include <windows.h>

#include <string>

struct IAccPropServices;

namespace piko::win32 {

class AccessibleNames {
  public:
    // Needs COM on the calling thread; without the system's annotation service it names nothing.
    AccessibleNames();
    ~AccessibleNames();
    AccessibleNames(const AccessibleNames&) = delete;
    AccessibleNames& operator=(const AccessibleNames&) = delete;

    // The name of `control` (UTF-8 caption, its access key left out as SpokenCaption says).
    void Name(HWND control, const std::string& caption);
    // Takes the names back, before the control goes.
    void Forget(HWND control);

  private:
    ::IAccPropServices* services_ = nullptr;
};

}  // namespace piko::win32
