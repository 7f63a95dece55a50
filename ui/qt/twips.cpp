#include "twips.h"

#include <QFont>
#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace piko {

namespace {

constexpr double kLayoutPointSize = 9.0;
constexpr double kSmallestPointSize = 7.5;

}  // namespace

void UseLayoutFont(QWidget* window) {
    QFont font = window->font();
    font.setPointSizeF(kLayoutPointSize);
    window->setFont(font);
}

void FitCaption(QLabel* label, int room) {
    label->setFont(QFont());  // back to the window's font, for a caption that has changed
    const int designed = label->property("designedWidth").isValid()
                             ? label->property("designedWidth").toInt()
                             : label->width();
    label->setProperty("designedWidth", designed);
    label->resize(designed, label->height());
    if (label->sizeHint().width() <= designed) return;
    label->resize(std::max(designed, room), label->height());
    QFont font = label->font();
    while (label->sizeHint().width() > label->width() &&
           font.pointSizeF() - 0.5 >= kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
    // A caption that does not fit even so keeps the window's font: smaller, it would be no more
    // complete, only harder to read.
    if (label->sizeHint().width() > label->width()) label->setFont(QFont());
}

}  // namespace piko
