/*
 * Twips turns design measures into pixels, and the placing functions build on it. Font owns one
 * GDI font; FittingFont makes ever smaller ones and measures captions with TextSize until they
 * fit. PlaceCaption goes by the rows a caption really inks, found by InkOf from glyph metrics,
 * rather than by the font's line height. Both ways of measuring first pass the caption through
 * Drawn, so that access-key marks take no room.
 */
#include "win32_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "win32_ids.h"
#include "win32_text.h"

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
        // Skips the mark and keeps what follows: "(&L)" gives "(L)" and "A&&B" gives "A&B". A lone
        // "&" at the very end is kept.
        if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
        drawn += caption[i];
    }
    return drawn;
}

}  // namespace

// MulDiv rounds to the nearest pixel: at 96 DPI, 480 twips are 32 pixels and 100 twips are 7.
int Twips(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }

// Two neighbours of 100 twips at 96 DPI have their edges at 0, 7 and 13, so they are 7 and 6
// pixels wide, with neither gap nor overlap.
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
    // A negative height asks for the character height without the internal leading: 9 points are
    // -12 at 96 DPI and -18 at 144. Width 0 lets GDI choose the matching one.
    face.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
    face.lfWidth = 0;
    font_ = CreateFontIndirectW(&face);
}

Font::~Font() {
    if (font_ != nullptr) DeleteObject(font_);
}

// The source is left with a null handle, so its destructor does not delete the font that moved.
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
    // DT_CALCRECT only measures. DT_NOPREFIX is needed because Drawn has already resolved the
    // marks; an "&" still there is a real character.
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
        // From 9 down to 7.5 the sizes tried are 9, 8.5, 8 and 7.5. The last is returned even if a
        // caption is still too wide, so the loop ends. Only widths are compared.
        if (fits || size - 0.5 < smallest) return font;
    }
}

namespace {

// The rows a caption inks in `font`, from the top of its line: its glyphs' black boxes and the
// access key's underline.
struct Ink {
    int top;
    int bottom;  // exclusive
};

Ink InkOf(HFONT font, const std::wstring& caption) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW text{};
    GetTextMetricsW(dc, &text);
    // The top starts at the line's far end so that the first measured glyph pulls it up; the
    // bottom starts from the underline.
    Ink ink{text.tmHeight, 0};
    OUTLINETEXTMETRICW outline{};
    outline.otmSize = sizeof outline;
    if (GetOutlineTextMetricsW(dc, sizeof outline, &outline) != 0) {
        // The underscore position is negative below the baseline, so subtracting it moves down:
        // ascent 12, position -1 and thickness 1 give 14.
        ink.bottom = text.tmAscent - outline.otmsUnderscorePosition +
                     static_cast<int>(std::max<UINT>(outline.otmsUnderscoreSize, 1));
    } else {
        // A font without outline metrics is taken to need two rows below the baseline.
        ink.bottom = text.tmAscent + 2;
    }
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const wchar_t c : Drawn(caption)) {
        GLYPHMETRICS glyph{};
        if (GetGlyphOutlineW(dc, c, GGO_METRICS, &glyph, 0, nullptr, &identity) == GDI_ERROR ||
            glyph.gmBlackBoxY <= 1) {
            continue;
        }
        // The glyph origin is the height of the black box's top above the baseline: with ascent 12
        // and origin 9 the ink begins at row 3.
        ink.top = std::min<int>(ink.top, text.tmAscent - glyph.gmptGlyphOrigin.y);
        ink.bottom = std::max<int>(ink.bottom, text.tmAscent - glyph.gmptGlyphOrigin.y +
                                                   static_cast<int>(glyph.gmBlackBoxY));
    }
    // If no glyph could be measured, the whole line counts as ink.
    if (ink.top >= ink.bottom) ink = {0, text.tmHeight};
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return ink;
}

}  // namespace

void PlaceCaption(HWND label, HFONT font, int left, int top, int width, int height, UINT dpi) {
    const int x = Twips(left, dpi);
    const int y = Twips(top, dpi);
    const int bottom = Twips(top + height, dpi);
    const Ink ink = InkOf(font, TextOf(label));
    // The label's top so that the ink is centred in the designed rows; never lower than designed.
    const int centred = y + ((bottom - y) - (ink.bottom - ink.top)) / 2 - ink.top;
    // Example: a place from 10 to 22 and ink in rows 3 to 14 give 10 + (12 - 11) / 2 - 3 = 7, so
    // the label starts 3 pixels above its place and its ink at 10.
    const int labelTop = std::min(y, centred);
    // A caption taller than its place shows whole all the same.
    const int labelBottom = std::max(bottom, labelTop + ink.bottom);
    SetWindowPos(label, nullptr, x, labelTop, Twips(left + width, dpi) - x, labelBottom - labelTop,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

HICON ProgramIcon(int size) {
    // Loaded without LR_SHARED, so each call makes an icon of its own that can be destroyed.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void UseFont(HWND window, HFONT font) {
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // EnumChildWindows also visits the children of children, so nested controls get the font too.
    EnumChildWindows(window, SetChildFont, reinterpret_cast<LPARAM>(font));
}

}  // namespace piko::win32
