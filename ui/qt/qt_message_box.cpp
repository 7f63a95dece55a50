#include "qt_message_box.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QTextEdit>
#include <algorithm>

namespace piko {

namespace {

// A box can open while an export holds the busy cursor (the completion box always does); the
// user must see an ordinary pointer over it, and the export's cursor is back once it closes.
class ArrowCursorWhileShown {
  public:
    ArrowCursorWhileShown() : active_(QApplication::overrideCursor() != nullptr) {
        if (active_) QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursorWhileShown() {
        if (active_) QApplication::restoreOverrideCursor();
    }
    ArrowCursorWhileShown(const ArrowCursorWhileShown&) = delete;
    ArrowCursorWhileShown& operator=(const ArrowCursorWhileShown&) = delete;

  private:
    bool active_;
};

QString BoxText(const std::string& text) {
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The box would wrap its second paragraph at its own narrow width, and Japanese, which has no
// spaces, anywhere inside a word. Each of its lines is a sentence that keeps its line: the label
// is made as wide as its widest line, up to most of the screen, beyond which it wraps.
void KeepLinesWhole(QLabel* label) {
    const QFontMetrics metrics = label->fontMetrics();
    int widest = 0;
    for (const QString& line : label->text().split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QScreen* screen = label->screen();
    const int room = screen != nullptr ? screen->availableGeometry().width() * 3 / 4 : widest;
    // A pixel either side for the rounding of the glyphs' advances.
    label->setMinimumWidth(std::min(widest + 2, room));
}

}  // namespace

void UseFixedDialogFrame(QWidget* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

MessageAnswer QtMessageBox::Show(const std::string& text, const std::string& title,
                                 MessageStyle style) {
    return ShowWithExtras(text, title, style, {});
}

MessageAnswer QtMessageBox::ShowWithExtras(const std::string& text, const std::string& title,
                                           MessageStyle style, const MessageExtras& extras) {
    QWidget* parent = owner_ != nullptr && owner_->isVisible() ? owner_.data() : nullptr;
    QMessageBox box(parent);
    UseFixedDialogFrame(&box);
    box.setWindowTitle(QString::fromUtf8(title));
    // Paths are shown as they are, even when they look like markup; a CR LF is one line break.
    box.setTextFormat(Qt::PlainText);
    box.setText(BoxText(text));
    if (!extras.informativeText.empty()) {
        box.setInformativeText(BoxText(extras.informativeText));
        // Folder names in it are text, never markup.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            KeepLinesWhole(label);
        }
    }
    if (!extras.details.empty()) {
        box.setDetailedText(BoxText(extras.details));
        if (auto* details = box.findChild<QTextEdit*>()) {
            details->setAccessibleName(QString::fromUtf8("詳細"));
        }
    }
    box.setWindowModality(Qt::ApplicationModal);
    switch (style) {
        case MessageStyle::Error:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageStyle::Exclamation:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageStyle::Information:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageStyle::YesNoDefaultNo:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            // Escape and the close box answer No, the answer that changes nothing.
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    if (style != MessageStyle::YesNoDefaultNo) box.setDefaultButton(QMessageBox::Ok);

    ArrowCursorWhileShown arrow;
    box.exec();
    if (style != MessageStyle::YesNoDefaultNo) return MessageAnswer::Ok;
    return box.clickedButton() == box.button(QMessageBox::Yes) ? MessageAnswer::Yes
                                                               : MessageAnswer::No;
}

}  // namespace piko
