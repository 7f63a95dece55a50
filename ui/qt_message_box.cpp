#include "qt_message_box.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QString>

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

}  // namespace

MessageAnswer QtMessageBox::Show(const std::string& text, const std::string& title,
                                 MessageStyle style) {
    QWidget* parent = owner_ != nullptr && owner_->isVisible() ? owner_.data() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromUtf8(title));
    // Paths are shown as they are, even when they look like markup; a CR LF is one line break.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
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
