/*
 * Routes messages to one replaceable process-wide handler, which at first prints to the console.
 */
#include "message_box.h"

#include <cstdio>

namespace piko {

namespace {

ConsoleMessageBox consoleBox;
// Not owned: an installed handler must stay alive until it is replaced.
MessageBoxHandler* installed = &consoleBox;

}  // namespace

MessageAnswer ConsoleMessageBox::Show(const std::string& text, const std::string& title,
                                      MessageStyle style) {
    std::FILE* stream = style == MessageStyle::Information ? stdout : stderr;
    std::fprintf(stream, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stream);
    // Nothing is asked here: a yes/no question gets its default, No.
    return style == MessageStyle::YesNoDefaultNo ? MessageAnswer::No : MessageAnswer::Ok;
}

MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageStyle style) {
    return installed->Show(text, title, style);
}

MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler) {
    // Null stands for the console box, so passing the result back in restores the previous
    // handler.
    MessageBoxHandler* previous = installed == &consoleBox ? nullptr : installed;
    installed = handler != nullptr ? handler : &consoleBox;
    return previous;
}

}  // namespace piko
