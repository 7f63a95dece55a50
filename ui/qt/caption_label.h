// A label that draws its whole caption, access-key underline included, inside its rectangle.
// The window's labels are designed shorter than a line of the font: a line box centred in them
// cuts off the underline below the glyphs, so the caption is placed by its ink instead.
#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

class QComboBox;
class QPaintEvent;

namespace piko {

// The rows a single-line caption inks, its access-key underline included, drawn at the top of
// its line box: from `top` to `bottom`, exclusive, in logical pixels. Both 0 when it inks none.
struct InkRows {
    int top = 0;
    int bottom = 0;
    int height() const { return bottom - top; }
};

// Found by drawing the caption, so that every font the caption falls back on counts.
InkRows InkOf(const QString& caption, const QFont& font, qreal devicePixelRatio = 1.0);

// The caption as assistive technology reads it: without the "&" that marks its access key ("&&"
// stands for one "&").
QString WithoutAccessKeyMark(const QString& caption);

// True when the caption, access-key underline included, fits `room` in `font`.
bool CaptionFits(const QString& caption, const QFont& font, QSize room);

// True when every item of the list shows whole in its closed box, in `font`.
bool ItemsFit(const QComboBox& combo, const QFont& font);

class CaptionLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;

    // Where the top of the caption's line box is drawn: its ink centred in the label's height.
    int LineBoxTop() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    InkRows Ink() const;

    // The ink of the caption last drawn, kept until the caption or the font changes.
    mutable QString inkText_;
    mutable QFont inkFont_;
    mutable qreal inkRatio_ = 0;
    mutable InkRows ink_;
};

}  // namespace piko
