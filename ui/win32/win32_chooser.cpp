/*
 * ChooseSourceTree copies its arguments into a Choice on the stack and runs a modal dialog on it.
 * The dialog procedure fills the list from that Choice, and Accept writes the selected row back
 * before ending the dialog. The result is read from the Choice once the dialog has returned IDOK.
 */
#include "win32_chooser.h"

#include "win32_ids.h"
#include "win32_text.h"

namespace piko::win32 {

namespace {

struct Choice {
    std::wstring container;
    bool archive = false;
    std::vector<std::wstring> parts;
    std::optional<std::size_t> chosen;
};

void Accept(HWND dialog, Choice& choice) {
    const LRESULT row = SendDlgItemMessageW(dialog, IDC_CHOOSER_LIST, LB_GETCURSEL, 0, 0);
    // With no row selected LB_GETCURSEL gives LB_ERR, `chosen` stays empty, and the caller gets
    // nothing although the dialog ends with IDOK.
    if (row != LB_ERR && static_cast<std::size_t>(row) < choice.parts.size()) {
        choice.chosen = static_cast<std::size_t>(row);
    }
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto& choice = *reinterpret_cast<Choice*>(lParam);
        // The archive or folder, named once; a name is shown as it reads, never as an access key.
        SetDlgItemTextW(dialog, IDC_CHOOSER_CONTAINER, choice.container.c_str());
        SetDlgItemTextW(dialog, IDC_CHOOSER_LABEL, ChooserCaption(choice.archive).c_str());
        HWND list = GetDlgItem(dialog, IDC_CHOOSER_LIST);
        for (const std::wstring& part : choice.parts) {
            // Accept uses the row number as the index into `parts`, so the list must keep the
            // order of insertion; a sorting list style would break this.
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(part.c_str()));
        }
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        SetFocus(list);
        return FALSE;  // the focus is set: the keyboard starts in the list
    }
    auto* choice = reinterpret_cast<Choice*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // The pointer is null until WM_INITDIALOG has stored it.
    if (choice == nullptr || message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    // A double click on a row counts as OK, the first click having selected it.
    if (id == IDOK || (id == IDC_CHOOSER_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
        Accept(dialog, *choice);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::wstring ChooserCaption(bool archive) {
    return Wide(archive ? "アーカイブの中にPIKOのデータが複数あります。エクスポートするものを選ん"
                          "でください(&L):"
                        : "フォルダの中にPIKOのデータが複数あります。エクスポートするものを選んで"
                          "ください(&L):");
}

std::optional<std::size_t> ChooseSourceTree(HWND owner, const std::string& container, bool archive,
                                            const std::vector<std::string>& parts) {
    Choice choice{Wide(container), archive, {}, std::nullopt};
    for (const std::string& part : parts) choice.parts.push_back(Wide(part));
    const INT_PTR ended = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CHOOSER),
                                          owner, ChooserProc, reinterpret_cast<LPARAM>(&choice));
    // A dialog that could not be created returns 0 or -1, which is treated like a cancel.
    if (ended != IDOK) return std::nullopt;
    return choice.chosen;
}

}  // namespace piko::win32
