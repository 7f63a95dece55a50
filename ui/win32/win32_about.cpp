/*
 * ReadProgramVersion starts from the values built into the program and lets the running
 * executable's version resource replace them one by one. ShowAbout keeps the result in an AboutBox
 * on its stack and hands its address to the modal dialog, whose procedure stores it in DWLP_USER
 * for the later messages. LayOut computes all places from a design in twips and runs again after a
 * DPI change. The AboutBox owns the fonts; the icon is held by its control and destroyed when
 * replaced or with the dialog.
 */
#include "win32_about.h"

#include <algorithm>
#include <vector>

#include "version.h"
#include "win32_ids.h"
#include "win32_layout.h"
#include "win32_text.h"

namespace piko::win32 {

namespace {

// The smallest size a caption of the box is drawn at before it is cut off.
constexpr double kSmallestPoints = 7.5;

// VerQueryValueW gives a pointer into `block` and a length in characters that counts the
// terminating null, hence length - 1. The text is copied, so it outlives the block. A missing
// string comes back empty, which the caller reads as "keep the default".
std::wstring StringOf(const std::vector<BYTE>& block, const wchar_t* name) {
    // Japanese, its texts in Unicode: the one language block the program's resource holds.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// Lives in ShowAbout's frame while the dialog runs. WM_SETFONT hands over no ownership, so `fonts`
// must keep every font a control draws with: the layout font first, then one for each fitted
// caption.
struct AboutBox {
    ProgramVersion version;
    HWND owner = nullptr;
    std::vector<Font> fonts;
};

// A caption wider than its label is given room up to the OK button; if that is not enough, its
// font is made smaller, down to kSmallestPoints, rather than cutting the text off.
void FitCaption(AboutBox& box, HWND label, const std::wstring& caption, int room, UINT dpi) {
    RECT place{};
    GetWindowRect(label, &place);
    const int designed = place.right - place.left;
    // At 96 DPI the version label is designed 153 pixels wide and the room is 160. A caption of
    // 150 pixels keeps the 153; one of 170 gets the 160 and then a smaller font.
    const int width = TextSize(box.fonts.front().Handle(), caption).cx > designed
                          ? std::max(designed, room)
                          : designed;
    SetWindowPos(label, nullptr, 0, 0, width, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER);
    // Growing the vector moves the Font objects, but a move passes the HFONT along unchanged, so
    // handles already sent to controls stay valid.
    box.fonts.push_back(FittingFont(dpi, kLayoutPoints, kSmallestPoints,
                                    {{caption, {width, place.bottom - place.top}}}));
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(box.fonts.back().Handle()), TRUE);
    SetWindowTextW(label, caption.c_str());
}

// The client area and the controls in twips at the box's DPI, the box centred on its owner.
void LayOut(HWND dialog, AboutBox& box) {
    const UINT dpi = GetDpiForWindow(dialog);
    RECT frame{0, 0, Twips(4410, dpi), Twips(750, dpi)};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    // The design gives the client area, 294 by 50 pixels at 96 DPI. This call grows it by the
    // frame and title bar and can make left and top negative, so the size is taken as a difference
    // of edges.
    AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT owner{};
    GetWindowRect(box.owner != nullptr ? box.owner : GetDesktopWindow(), &owner);
    SetWindowPos(dialog, nullptr, owner.left + (owner.right - owner.left - width) / 2,
                 owner.top + (owner.bottom - owner.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    box.fonts.clear();
    box.fonts.emplace_back(dpi, kLayoutPoints);
    // The layout font has to be first in the list before FitCaption measures with it, and has to
    // be set on all children before FitCaption gives the two labels fonts of their own.
    UseFont(dialog, box.fonts.front().Handle());
    PlaceInTwips(GetDlgItem(dialog, IDC_PIC_ICON), 120, 120, 480, 480, dpi);
    PlaceInTwips(GetDlgItem(dialog, IDC_LBL_VERSION), 780, 180, 2295, 255, dpi);
    PlaceInTwips(GetDlgItem(dialog, IDC_LBL_COPYRIGHT), 780, 420, 2175, 255, dpi);
    PlaceInTwips(GetDlgItem(dialog, IDOK), 3240, 120, 1035, 375, dpi);
    // Both labels start at 780 twips and the OK button at 3240; less a gap of 60 this leaves 2400
    // twips, 160 pixels at 96 DPI.
    const int room = Twips(3240 - 780 - 60, dpi);
    FitCaption(box, GetDlgItem(dialog, IDC_LBL_VERSION), VersionLineOf(box.version), room, dpi);
    FitCaption(box, GetDlgItem(dialog, IDC_LBL_COPYRIGHT), box.version.copyright, room, dpi);

    // The program icon at the size of its place.
    const int size = Twips(480, dpi);
    if (HICON icon = ProgramIcon(size)) {
        // STM_SETICON returns the icon the control held before. The control does not destroy it,
        // so a repeated layout must. If no new icon could be loaded, the old one stays in place.
        auto previous = reinterpret_cast<HICON>(SendDlgItemMessageW(
            dialog, IDC_PIC_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
        if (previous != nullptr) DestroyIcon(previous);
    }
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        LayOut(dialog, *reinterpret_cast<AboutBox*>(lParam));
        SetFocus(GetDlgItem(dialog, IDOK));
        // FALSE tells the dialog manager to leave the focus where it was just set.
        return FALSE;
    }
    auto* box = reinterpret_cast<AboutBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages sent before WM_INITDIALOG find no AboutBox stored yet and get the default handling.
    if (box == nullptr) return FALSE;
    switch (message) {
        case WM_COMMAND:
            // Escape reaches here as IDCANCEL and leaves the box open: it has no cancel button.
            if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, IDOK);
            return TRUE;
        case WM_DPICHANGED:
            LayOut(dialog, *box);
            return TRUE;
        case WM_DESTROY: {
            auto icon = reinterpret_cast<HICON>(
                SendDlgItemMessageW(dialog, IDC_PIC_ICON, STM_GETICON, 0, 0));
            if (icon != nullptr) DestroyIcon(icon);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

ProgramVersion ReadProgramVersion() {
    ProgramVersion version{Wide(version::kProductName), version::kMajor, version::kMinor,
                           Wide(version::kCopyright)};
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0) return version;
        // A result equal to the buffer size means the path was cut off, so the buffer doubles, 260
        // to 520 and so on, until the length is smaller than the buffer.
        if (length < file.size()) {
            file.resize(length);
            break;
        }
        file.resize(file.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return version;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return version;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\\" holds the version as numbers, major in the high word and minor in the
    // low one: 0x0001001E reads as 1 and 30.
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
        fixed != nullptr && length >= sizeof *fixed) {
        version.major = HIWORD(fixed->dwFileVersionMS);
        version.minor = LOWORD(fixed->dwFileVersionMS);
    }
    if (std::wstring name = StringOf(block, L"ProductName"); !name.empty()) {
        version.productName = name;
    }
    if (std::wstring copyright = StringOf(block, L"LegalCopyright"); !copyright.empty()) {
        version.copyright = copyright;
    }
    return version;
}

std::wstring VersionLineOf(const ProgramVersion& version) {
    return version.productName + L" ver " + std::to_wstring(version.major) + L"." +
           std::to_wstring(version.minor);
}

void ShowAbout(HWND owner) {
    AboutBox box{ReadProgramVersion(), owner, {}};
    // The call returns only once the dialog has ended, which is what allows it a pointer to the
    // local `box`.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutProc,
                    reinterpret_cast<LPARAM>(&box));
}

}  // namespace piko::win32
