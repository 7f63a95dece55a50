// Window layouts are drawn in twips for the system font at 9 points; these helpers make them
// hold on this platform.
#pragma once

#include <QRect>

class QLabel;
class QWidget;

namespace piko {

// A layout measure in twips (1/1440 inch) as logical pixels; high-DPI scaling does the rest.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

inline QRect TwipsRect(int left, int top, int width, int height) {
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// The system font family at the size the layouts are drawn for, whatever size the desktop
// prefers: fixed places and sizes cannot grow with the text.
void UseLayoutFont(QWidget* window);

// A caption wider than its label is given room up to `room` pixels; if that is not enough, its
// font is made a little smaller (not below 7.5 points) rather than cutting the text off.
// The label's text itself is never changed.
void FitCaption(QLabel* label, int room);

}  // namespace piko
