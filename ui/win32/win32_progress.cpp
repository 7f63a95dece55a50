/*
 * Two timers drive the dialog: the first delays its appearance, the second copies the job's
 * counters into the bar. Both arrive through the message loop of the thread that made the dialog,
 * so that thread has to keep dispatching while the export runs. The window stays until the object
 * is destroyed, even after a cancel.
 */
#include "win32_progress.h"

#include <commctrl.h>

#include "win32_ids.h"

namespace piko::win32 {

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kRefreshTimer = 2;

}  // namespace

ProgressDialog::ProgressDialog(ExportThread& job, HWND owner) : job_(job) {
    dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), owner,
                                 Proc, reinterpret_cast<LPARAM>(this));
    // Without a dialog no timer starts, so nothing is ever shown.
    if (dialog_ != nullptr) SetTimer(dialog_, kShowTimer, kShowDelayMs, nullptr);
}

ProgressDialog::~ProgressDialog() {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
}

INT_PTR CALLBACK ProgressDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, kSteps);
        return TRUE;
    }
    auto* self = reinterpret_cast<ProgressDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages such as WM_SETFONT come before WM_INITDIALOG, when no object is stored yet.
    if (self == nullptr) return FALSE;
    switch (message) {
        case WM_TIMER:
            if (wParam == kShowTimer) {
                // A timer repeats until killed; left running, it would pull the dialog to the
                // front every 500 ms.
                KillTimer(dialog, kShowTimer);
                self->ShowNow();
            } else if (wParam == kRefreshTimer) {
                self->Refresh();
            }
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) self->Cancel();
            return TRUE;
        case WM_SETCURSOR:
            // The export's busy cursor stays on the window; the dialog must be pointed at.
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        default:
            return FALSE;
    }
}

void ProgressDialog::ShowNow() {
    // A stop requested during the delay leaves the dialog hidden.
    if (job_.StopRequested()) return;
    Refresh();
    ShowWindow(dialog_, SW_SHOW);
    // The keyboard's Escape and a screen reader go to the dialog, not to the window below.
    SetForegroundWindow(dialog_);
    SetFocus(GetDlgItem(dialog_, IDCANCEL));
    SetTimer(dialog_, kRefreshTimer, kRefreshMs, nullptr);
}

void ProgressDialog::Refresh() {
    HWND bar = GetDlgItem(dialog_, IDC_PROGRESS_BAR);
    const ExportProgress progress = job_.Progress();
    // This also keeps a zero total away from the division below.
    const bool unknown = progress.total == 0;
    if (unknown != marquee_) {
        // A busy bar until the total is known.
        LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
        style = unknown ? (style | PBS_MARQUEE) : (style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
        SetWindowLongPtrW(bar, GWL_STYLE, style);
        SendMessageW(bar, PBM_SETMARQUEE, unknown ? TRUE : FALSE, 0);
        marquee_ = unknown;
    }
    if (unknown) return;
    const std::uint64_t done = progress.done < progress.total ? progress.done : progress.total;
    // 30 of 120 gives 0.25 * 1000 = 250, and a count beyond the total stays at 1000. Working in
    // double avoids overflowing 64 bits, as done * kSteps could.
    SendMessageW(bar, PBM_SETPOS,
                 static_cast<WPARAM>(static_cast<double>(done) / progress.total * kSteps), 0);
}

void ProgressDialog::Cancel() {
    job_.RequestStop();
    EnableWindow(GetDlgItem(dialog_, IDCANCEL), FALSE);
}

}  // namespace piko::win32
