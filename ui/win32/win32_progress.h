// The progress of a running export: a modeless dialog over the window, shown only once the export
// has lasted kShowDelayMs, so that a short export shows nothing but the busy cursor. Its cancel
// button, Escape and its close box ask the export to stop.
#pragma once

#include <windows.h>

#include "export_thread.h"

namespace piko::win32 {

class ProgressDialog {
  public:
    static constexpr UINT kShowDelayMs = 500;
    static constexpr UINT kRefreshMs = 100;
    // The bar's range when the total is known: any total maps onto it.
    static constexpr int kSteps = 1000;

    // Made hidden, owned by `owner`; `job` must outlive the dialog.
    ProgressDialog(ExportThread& job, HWND owner);
    ~ProgressDialog();
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    HWND Handle() const { return dialog_; }

  private:
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void ShowNow();
    void Refresh();
    void Cancel();

    ExportThread& job_;
    HWND dialog_ = nullptr;
    bool marquee_ = false;
};

}  // namespace piko::win32
