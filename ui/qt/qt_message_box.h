// The program's message boxes as real modal Qt boxes.
#pragma once

#include <QPointer>
#include <QWidget>

#include "message_box.h"

namespace piko {

class QtMessageBox : public MessageBoxHandler {
  public:
    // Boxes are centred on `owner` while it is alive and visible; otherwise they stand alone.
    void setOwner(QWidget* owner) { owner_ = owner; }

    MessageAnswer Show(const std::string& text, const std::string& title,
                       MessageStyle style) override;
    // The informative text under the text, the details behind the box's details button.
    MessageAnswer ShowWithExtras(const std::string& text, const std::string& title,
                                 MessageStyle style, const MessageExtras& extras) override;

  private:
    QPointer<QWidget> owner_;
};

// The frame of a fixed dialog: a title bar with the close box, no minimise or maximise button,
// whatever the window manager would add by default.
void UseFixedDialogFrame(QWidget* dialog);

// Installs a handler for the lifetime of the guard and puts the previous one back afterwards.
class ScopedMessageBoxHandler {
  public:
    explicit ScopedMessageBoxHandler(MessageBoxHandler* handler)
        : previous_(SetMessageBoxHandler(handler)) {}
    ~ScopedMessageBoxHandler() { SetMessageBoxHandler(previous_); }
    ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
    ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

  private:
    MessageBoxHandler* previous_;
};

}  // namespace piko
