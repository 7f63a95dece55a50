// The modal message box, reached only through this seam: the window installs real boxes, the
// command-line mode console lines, tests a fake that records what was asked and answers as told.
#pragma once

#include <string>

namespace piko {

// The box kinds the program uses, with their Windows style values.
enum class MessageStyle {
    Error = 16,           // stop sign, OK
    Exclamation = 48,     // exclamation mark, OK
    Information = 64,     // information sign, OK
    YesNoDefaultNo = 308  // exclamation mark, Yes and No, No preselected
};

enum class MessageAnswer { Ok = 1, Yes = 6, No = 7 };

// What a box may say beyond its text, both UTF-8 and possibly empty: a second paragraph under the
// text, and details the user unfolds (one item a line).
struct MessageExtras {
    std::string informativeText;
    std::string details;
};

class MessageBoxHandler {
  public:
    virtual ~MessageBoxHandler() = default;
    // Texts and titles are UTF-8. Returns when the box has been closed.
    virtual MessageAnswer Show(const std::string& text, const std::string& title,
                               MessageStyle style) = 0;
    // A box with extras. A handler that has no place for them shows the box without them.
    virtual MessageAnswer ShowWithExtras(const std::string& text, const std::string& title,
                                         MessageStyle style, const MessageExtras& extras) {
        (void)extras;
        return Show(text, title, style);
    }
};

// Shows a box through the installed handler.
MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageStyle style);
MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageStyle style,
                          const MessageExtras& extras);

// Installs a handler (not owned) and returns the previous one; nullptr restores the console.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);

// Each box as one line, its title, ": " and its text: the completion on standard output, the
// rest on standard error; its extras as further lines on the same stream. A question is answered
// No, the answer that changes nothing.
class ConsoleMessageBox : public MessageBoxHandler {
  public:
    MessageAnswer Show(const std::string& text, const std::string& title,
                       MessageStyle style) override;
    MessageAnswer ShowWithExtras(const std::string& text, const std::string& title,
                                 MessageStyle style, const MessageExtras& extras) override;
};

}  // namespace piko
