/*
 * Shows a message through MessageBoxW or, when there are details to list and no question to ask,
 * through the IDD_DETAILS dialog. ShowWithExtras joins the text and its informative paragraph with
 * BoxText and then picks the path; Show is the same call with no extras. For the dialog it fills a
 * DetailsBox on its own stack and passes the address to DetailsProc, which sets the controls and
 * has LayOutDetails stretch the dialog around the wrapped text. Both paths return only once the
 * box is gone, so the strings outlive their use.
 */
#include "win32_message_box.h"

#include <algorithm>

#include "win32_ids.h"
#include "win32_text.h"

namespace piko::win32 {

namespace {

// Every line break as the system's controls draw one.
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a bare LF gains a CR: "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is. The
        // test for i == 0 keeps text[i - 1] from reading before the start.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

struct DetailsBox {
    std::wstring title;
    std::wstring text;
    std::wstring details;
    MessageStyle style;
};

LPCWSTR IconOf(MessageStyle style) {
    switch (style) {
        case MessageStyle::Error:
            return IDI_ERROR;
        case MessageStyle::Exclamation:
        case MessageStyle::YesNoDefaultNo:
            return IDI_WARNING;
        case MessageStyle::Information:
            break;
    }
    return IDI_INFORMATION;
}

UINT SoundOf(MessageStyle style) {
    // The style's value is made of MB_ flags. The mask drops the button bits and keeps the icon
    // bits, which are what MessageBeep chooses its sound by.
    return static_cast<UINT>(style) & (MB_ICONERROR | MB_ICONWARNING | MB_ICONINFORMATION);
}

// The text is as tall as it wraps at the dialog's width; the details and the button move below it.
void LayOutDetails(HWND dialog, const std::wstring& text) {
    HWND shown = GetDlgItem(dialog, IDC_DETAILS_TEXT);
    RECT place{};
    GetWindowRect(shown, &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    HDC dc = GetDC(shown);
    // A fresh DC has the system font selected, so the control's own font goes in first; otherwise
    // the height would be measured for other glyphs than those drawn.
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(shown, WM_GETFONT, 0, 0)));
    RECT needed{0, 0, place.right - place.left, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, previous);
    ReleaseDC(shown, dc);
    // Never negative, so a short text leaves the template's layout alone. With a place 60 pixels
    // high, a text of 100 gives 40: the controls below move down by 40 and the dialog grows by 40.
    // A text of 45 gives 0.
    const int grow = std::max<int>(0, (needed.bottom - needed.top) - (place.bottom - place.top));
    SetWindowPos(shown, nullptr, 0, 0, place.right - place.left, place.bottom - place.top + grow,
                 SWP_NOMOVE | SWP_NOZORDER);
    for (int id : {IDC_DETAILS_LIST, IDOK, IDC_DETAILS_LABEL}) {
        HWND control = GetDlgItem(dialog, id);
        RECT at{};
        GetWindowRect(control, &at);
        // GetWindowRect answers in screen coordinates, but SetWindowPos places a child relative to
        // its parent's client area.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
        SetWindowPos(control, nullptr, at.left, at.top + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT frame{};
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + grow,
                 SWP_NOMOVE | SWP_NOZORDER);
}

INT_PTR CALLBACK DetailsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* box = reinterpret_cast<const DetailsBox*>(lParam);
            SetWindowTextW(dialog, box->title.c_str());
            SetDlgItemTextW(dialog, IDC_DETAILS_TEXT, box->text.c_str());
            SetDlgItemTextW(dialog, IDC_DETAILS_LIST, box->details.c_str());
            const UINT dpi = GetDpiForWindow(dialog);
            const int size = GetSystemMetricsForDpi(SM_CXICON, dpi);
            // The system's own icon, shared: it is never destroyed.
            if (HANDLE icon =
                    LoadImageW(nullptr, IconOf(box->style), IMAGE_ICON, size, size, LR_SHARED)) {
                SendDlgItemMessageW(dialog, IDC_DETAILS_ICON, STM_SETICON,
                                    reinterpret_cast<WPARAM>(icon), 0);
            }
            LayOutDetails(dialog, box->text);
            MessageBeep(SoundOf(box->style));
            SetFocus(GetDlgItem(dialog, IDOK));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            // IDCANCEL is what Esc and the close box send. They end the dialog just as the button
            // does, since it has no other answer to give.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

std::wstring BoxText(const std::string& text, const std::string& informative) {
    std::wstring shown = WithCrLf(Wide(text));
    if (!informative.empty()) shown += L"\r\n\r\n" + WithCrLf(Wide(informative));
    return shown;
}

HWND Win32MessageBox::Owner() const {
    return owner_ != nullptr && IsWindowVisible(owner_) ? owner_ : nullptr;
}

MessageAnswer Win32MessageBox::Show(const std::string& text, const std::string& title,
                                    MessageStyle style) {
    return ShowWithExtras(text, title, style, {});
}

MessageAnswer Win32MessageBox::ShowWithExtras(const std::string& text, const std::string& title,
                                              MessageStyle style, const MessageExtras& extras) {
    const std::wstring shown = BoxText(text, extras.informativeText);
    // The details dialog can only be acknowledged, so a Yes/No question goes to MessageBoxW even
    // when it has details.
    if (extras.details.empty() || style == MessageStyle::YesNoDefaultNo) {
        const int answer =
            MessageBoxW(Owner(), shown.c_str(), Wide(title).c_str(), static_cast<UINT>(style));
        if (style != MessageStyle::YesNoDefaultNo) return MessageAnswer::Ok;
        // Only a plain Yes goes on; the close box and a failed box answer No.
        return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
    }
    DetailsBox box{Wide(title), shown, WithCrLf(Wide(extras.details)), style};
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_DETAILS), Owner(), DetailsProc,
                    reinterpret_cast<LPARAM>(&box));
    return MessageAnswer::Ok;
}

}  // namespace piko::win32
