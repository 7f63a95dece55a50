#include "win32_layout.h"

#include <cmath>
#include <utility>

namespace piko::win32 {

namespace {

BOOL CALLBACK SetChildFont(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

// The caption as a control draws it: "&" marks its access key, "&&" is one "&".
std::wstring Drawn(const std::wstring& caption) {
    std::wstring drawn;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
        drawn += caption[i];
    }
    return drawn;
}

}  // namespace

int Twips(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }

void PlaceInTwips(HWND control, int left, int top, int width, int height, UINT dpi) {
    const int x = Twips(left, dpi);
    const int y = Twips(top, dpi);
    // Right and bottom edges from their own twips, so that neighbours meet where the layout has
    // them meet, whatever the rounding.
    SetWindowPos(control, nullptr, x, y, Twips(left + width, dpi) - x, Twips(top + height, dpi) - y,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

Font::Font(UINT dpi, double points) : points_(points) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW face{};
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        face = metrics.lfMessageFont;
    } else {
        face.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(face.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
    }
    face.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
    face.lfWidth = 0;
    font_ = CreateFontIndirectW(&face);
}

Font::~Font() {
    if (font_ != nullptr) DeleteObject(font_);
}

Font::Font(Font&& other) noexcept
    : font_(std::exchange(other.font_, nullptr)), points_(other.points_) {}

Font& Font::operator=(Font&& other) noexcept {
    if (this != &other) {
        if (font_ != nullptr) DeleteObject(font_);
        font_ = std::exchange(other.font_, nullptr);
        points_ = other.points_;
    }
    return *this;
}

SIZE TextSize(HFONT font, const std::wstring& text) {
    SIZE size{0, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    const std::wstring drawn = Drawn(text);
    RECT box{0, 0, 0, 0};
    DrawTextW(dc, drawn.c_str(), static_cast<int>(drawn.size()), &box,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    size = {box.right - box.left, box.bottom - box.top};
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return size;
}

Font FittingFont(UINT dpi, double points, double smallest, const std::vector<CaptionRoom>& rooms) {
    for (double size = points;; size -= 0.5) {
        Font font(dpi, size);
        bool fits = true;
        for (const CaptionRoom& room : rooms) {
            if (TextSize(font.Handle(), room.caption).cx > room.room.cx) fits = false;
        }
        if (fits || size - 0.5 < smallest) return font;
    }
}

void UseFont(HWND window, HFONT font) {
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EnumChildWindows(window, SetChildFont, reinterpret_cast<LPARAM>(font));
}

}  // namespace piko::win32
