// Window layouts are drawn in twips (1/1440 inch) for the system's message font at 9 points;
// these helpers place them at a window's DPI and give the fonts they are drawn in.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace piko::win32 {

// A measure in twips as pixels at `dpi`.
int Twips(int twips, UINT dpi);

// Places a control by its layout in twips at `dpi`.
void PlaceInTwips(HWND control, int left, int top, int width, int height, UINT dpi);

// The system's message font (the one its dialogs speak in) at `points` for `dpi`. Owned.
class Font {
  public:
    Font() = default;
    Font(UINT dpi, double points);
    ~Font();
    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    HFONT Handle() const { return font_; }
    double Points() const { return points_; }

  private:
    HFONT font_ = nullptr;
    double points_ = 0;
};

// The size a layout's text is drawn at.
constexpr double kLayoutPoints = 9.0;

// A caption and the room its control gives it, in pixels.
struct CaptionRoom {
    std::wstring caption;
    SIZE room;
};

// The largest font, from `points` down to `smallest` in half points, in which every caption
// (drawn without its access-key mark, the underline below it) fits its room.
Font FittingFont(UINT dpi, double points, double smallest, const std::vector<CaptionRoom>& rooms);

// Places a single-line label whose designed height is less than a line of its font: its caption's
// ink, the access key's underline included, centred in the designed place (twips at `dpi`). The
// label reaches up into the line's empty leading where it must, and below its designed place only
// for a caption taller than that place.
void PlaceCaption(HWND label, HFONT font, int left, int top, int width, int height, UINT dpi);

// The program's icon (a resource of the program file) at `size` pixels square, drawn from the
// icon's nearest size; the caller destroys it.
HICON ProgramIcon(int size);

// Sets the font of the window and of all its children.
void UseFont(HWND window, HFONT font);

// The size a single line of `text` takes in `font`, as a control draws it (without "&" marks).
SIZE TextSize(HFONT font, const std::wstring& text);

}  // namespace piko::win32
