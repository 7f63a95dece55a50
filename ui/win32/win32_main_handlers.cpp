// The main window's handlers: the format, the pickers, Run and the export it starts in the
// background, the menu, and what is dropped on the boxes.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <utility>

#include "win32_about.h"
#include "win32_ids.h"
#include "win32_main_window.h"
#include "win32_pickers.h"

namespace piko::win32 {

namespace {

std::wstring CurrentFolder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(length, L'\0');
    folder.resize(GetCurrentDirectoryW(length, folder.data()));
    return folder;
}

}  // namespace

void MainWindow::cboSelectedProgram_Click() {
    model_.SelectListItem(
        static_cast<int>(SendMessageW(Control(IDC_CBO_SELECTED_PROGRAM), CB_GETCURSEL, 0, 0)));
}

void MainWindow::mnuFileNewPIKO_Click() { model_.SelectFormat(SourceKind::New); }

void MainWindow::mnuFileOldPIKO_Click() { model_.SelectFormat(SourceKind::Old); }

void MainWindow::cmdSrcFile_Click() {
    // Pressed by its access key too, the button has the focus when its dialog closes.
    SetFocus(Control(IDC_CMD_SRC_FILE));
    const SourcePicker picker = model_.SourcePickerFor();
    std::wstring chosen;
    if (picker.kind == SourcePicker::Kind::Folder) {
        chosen = BrowseForFolder(window_, Wide(picker.title), CurrentFolder(), picker.flags,
                                 picker.filters.empty() ? PickerFilter{} : picker.filters[0]);
    } else {
        chosen = ShowOpenDialog(window_, picker.filters, CurrentFolder());
    }
    model_.TakePickedSource(Utf8(chosen));
}

void MainWindow::cmdDstFile_Click() {
    SetFocus(Control(IDC_CMD_DST_FILE));
    const std::wstring chosen = ShowSaveDialog(window_, DocumentFilter(), CurrentFolder());
    model_.TakePickedDestination(Utf8(chosen));
}

void MainWindow::cmdExecute_Click() {
    SetFocus(Control(IDC_CMD_EXECUTE));
    if (export_ != nullptr) return;  // one export at a time
    if (const std::optional<ExportRequest> request = model_.Run()) StartExport(*request);
}

void MainWindow::mnuFileExit_Click() { Close(); }

void MainWindow::mnuHelpAbout_Click() { ShowAbout(window_); }

// During an export the window stays until the export has ended, stopped as the progress
// dialog's cancel stops it, so that it removes what it had written.
void MainWindow::Close() {
    if (export_ != nullptr) {
        closeWhenEnded_ = true;
        export_->RequestStop();
        return;
    }
    DestroyWindow(window_);
}

// The export runs on its own thread under the busy cursor while the window repaints and takes
// no input; its controls stay disabled until the outcome has been told.
void MainWindow::StartExport(const ExportRequest& request) {
    TakeInput(false);
    export_ = std::make_unique<ExportThread>(
        exporter_, request.source, request.destination,
        [window = window_] { PostMessageW(window, PIKO_WM_EXPORT_ENDED, 0, 0); });
    progress_ = std::make_unique<ProgressDialog>(*export_, window_);
}

void MainWindow::ExportEnded() {
    if (export_ == nullptr) return;
    export_->Wait();
    const ExportReport report = export_->Report();
    progress_.reset();
    export_.reset();
    TakeInput(true);
    SetFocus(Control(IDC_CMD_EXECUTE));
    if (closeWhenEnded_) {
        // The user closed the window during the export: it goes now, and tells nothing more.
        DestroyWindow(window_);
        return;
    }
    // The report never raises, so the window stays usable after any failure.
    if (const std::optional<ExportRequest> next = model_.ExportEnded(report)) StartExport(*next);
}

void MainWindow::Dropped(HWND box, HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
    DragFinish(drop);
    if (export_ != nullptr || path.empty()) return;
    SetFocus(box);
    drop_ = Drop{box == source_.Handle() ? DropBox::Source : DropBox::Destination, Utf8(path)};
    PostMessageW(window_, PIKO_WM_TAKE_DROP, 0, 0);
}

LRESULT CALLBACK MainWindow::DropProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR self) {
    if (message == WM_DROPFILES) {
        reinterpret_cast<MainWindow*>(self)->Dropped(box, reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

void MainWindow::Command(int id, int code) {
    switch (id) {
        case IDM_FILE_NEW_PIKO:
            return mnuFileNewPIKO_Click();
        case IDM_FILE_OLD_PIKO:
            return mnuFileOldPIKO_Click();
        case IDM_FILE_EXIT:
            return mnuFileExit_Click();
        case IDM_HELP_ABOUT:
            return mnuHelpAbout_Click();
        case IDC_CBO_SELECTED_PROGRAM:
            if (code == CBN_SELCHANGE) cboSelectedProgram_Click();
            return;
        default:
            break;
    }
    // Enter (IDOK) presses the focused button, as Space does; elsewhere Enter and Escape
    // (IDCANCEL) have no meaning, the window having no default or cancel button.
    if (id == IDOK) {
        HWND focus = GetFocus();
        for (int button : {IDC_CMD_SRC_FILE, IDC_CMD_DST_FILE, IDC_CMD_EXECUTE}) {
            if (focus == Control(button)) PostMessageW(focus, BM_CLICK, 0, 0);
        }
        return;
    }
    if (code != BN_CLICKED || export_ != nullptr) return;
    if (id == IDC_CMD_SRC_FILE) cmdSrcFile_Click();
    if (id == IDC_CMD_DST_FILE) cmdDstFile_Click();
    if (id == IDC_CMD_EXECUTE) cmdExecute_Click();
}

}  // namespace piko::win32
