/*
 * Centres a caption by the pixels it paints, not by the font's line height. InkOf draws the text
 * off screen and finds its first and last painted rows; the label caches them and shifts its line
 * box until they sit in the middle. CaptionFits applies the same ink height to a given room, while
 * ItemsFit compares text widths with a combo box's edit field.
 */
#include "caption_label.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <cmath>

namespace piko {

namespace {

// Shared by measuring and painting: with another alignment or line mode the measured rows would no
// longer match the painted ones.
constexpr int kCaptionFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;

bool RowInked(const QImage& image, int y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(row[x]) != 0) return true;
    }
    return false;
}

}  // namespace

InkRows InkOf(const QString& caption, const QFont& font, qreal devicePixelRatio) {
    const QFontMetrics metrics(font);
    // Room for fallback fonts taller than the caption's own.
    const QSize logical(metrics.horizontalAdvance(caption) + 2 * metrics.height(),
                        3 * metrics.height());
    QImage image(logical * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), logical), kCaptionFlags, caption);
    }
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (!RowInked(image, y)) continue;
        if (first < 0) first = y;
        last = y;
    }
    if (first < 0) return {};
    // Device rows become logical ones, rounded outwards so that no ink is cut off: at ratio 1.5,
    // rows 7 to 20 give 4 (from 7 / 1.5) and 14 (from 21 / 1.5).
    return {static_cast<int>(std::floor(first / devicePixelRatio)),
            static_cast<int>(std::ceil((last + 1) / devicePixelRatio))};
}

// Unlike in the spoken form, a parenthesised key keeps its letter: "(&R)" becomes "(R)".
QString WithoutAccessKeyMark(const QString& caption) {
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}

bool CaptionFits(const QString& caption, const QFont& font, QSize room) {
    const int width = QFontMetrics(font).size(kCaptionFlags, caption).width();
    return width <= room.width() && InkOf(caption, font).height() <= room.height();
}

// The field has the combo box's present size and style, but the text is measured in the font
// passed in; with no items the answer is true.
bool ItemsFit(const QComboBox& combo, const QFont& font) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    const QFontMetrics metrics(font);
    for (int i = 0; i < combo.count(); ++i) {
        // The style keeps a pixel free at either end of the text.
        if (metrics.horizontalAdvance(combo.itemText(i)) > field.width() - 2) return false;
    }
    return true;
}

InkRows CaptionLabel::Ink() const {
    // InkOf draws and scans a whole image, so it runs again only when one of its three inputs
    // changes; a further input would have to join this test.
    if (inkText_ != text() || inkFont_ != font() || inkRatio_ != devicePixelRatioF()) {
        inkText_ = text();
        inkFont_ = font();
        inkRatio_ = devicePixelRatioF();
        ink_ = InkOf(inkText_, inkFont_, inkRatio_);
    }
    return ink_;
}

int CaptionLabel::LineBoxTop() const {
    const InkRows ink = Ink();
    // In a label 30 high, ink that starts at row 5 and is 12 high gives (30 - 12) / 2 - 5 = 4: the
    // ink then starts at 9 and leaves 9 below. The result may be negative in a low label.
    return (height() - ink.height()) / 2 - ink.top;
}

void CaptionLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect lineBox(0, LineBoxTop(), width(), 3 * fontMetrics().height());
    QStyleOption option;
    option.initFrom(this);
    // As a plain label does: a style that shows access keys only while Alt is held hides them.
    const int flags = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                          ? kCaptionFlags
                          : (kCaptionFlags & ~Qt::TextShowMnemonic) | Qt::TextHideMnemonic;
    style()->drawItemText(&painter, lineBox, flags, palette(), isEnabled(), text(),
                          foregroundRole());
}

}  // namespace piko
