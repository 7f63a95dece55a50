#include "message_box.h"

#include <cstdio>
#include <initializer_list>

namespace piko {

namespace {

ConsoleMessageBox consoleBox;
MessageBoxHandler* installed = &consoleBox;

}  // namespace

MessageAnswer ConsoleMessageBox::Show(const std::string& text, const std::string& title,
                                      MessageStyle style) {
    std::FILE* stream = style == MessageStyle::Information ? stdout : stderr;
    std::fprintf(stream, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stream);
    return style == MessageStyle::YesNoDefaultNo ? MessageAnswer::No : MessageAnswer::Ok;
}

MessageAnswer ConsoleMessageBox::ShowWithExtras(const std::string& text, const std::string& title,
                                                MessageStyle style, const MessageExtras& extras) {
    const MessageAnswer answer = Show(text, title, style);
    std::FILE* stream = style == MessageStyle::Information ? stdout : stderr;
    for (const std::string* part : {&extras.informativeText, &extras.details}) {
        if (!part->empty()) std::fprintf(stream, "%s\n", part->c_str());
    }
    std::fflush(stream);
    return answer;
}

MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageStyle style) {
    return installed->Show(text, title, style);
}

MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageStyle style,
                          const MessageExtras& extras) {
    return installed->ShowWithExtras(text, title, style, extras);
}

MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler) {
    MessageBoxHandler* previous = installed == &consoleBox ? nullptr : installed;
    installed = handler != nullptr ? handler : &consoleBox;
    return previous;
}

}  // namespace piko
