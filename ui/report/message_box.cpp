/*
 * Sends messages to one installed handler, which is the console box until SetMessageBoxHandler
 * puts another in its place. Both forms of ShowMessage go through `installed`, which is never
 * null. The console box writes to a stream chosen by style and answers at once.
 */
#include "message_box.h"

#include <initializer_list>

#include "console.h"

namespace piko {

namespace {

ConsoleMessageBox consoleBox;
MessageBoxHandler* installed = &consoleBox;

console::Stream StreamOf(MessageStyle style) {
    return style == MessageStyle::Information ? console::Stream::Output : console::Stream::Error;
}

}  // namespace

MessageAnswer ConsoleMessageBox::Show(const std::string& text, const std::string& title,
                                      MessageStyle style) {
    const console::Stream stream = StreamOf(style);
    console::Write(stream, title + ": " + text + "\n");
    console::Flush(stream);
    // The console box waits for no reply, so a yes-no question gets No, the default its style
    // names.
    return style == MessageStyle::YesNoDefaultNo ? MessageAnswer::No : MessageAnswer::Ok;
}

MessageAnswer ConsoleMessageBox::ShowWithExtras(const std::string& text, const std::string& title,
                                                MessageStyle style, const MessageExtras& extras) {
    const MessageAnswer answer = Show(text, title, style);
    const console::Stream stream = StreamOf(style);
    // Uses the message's own stream, so the extras follow it in order.
    for (const std::string* part : {&extras.informativeText, &extras.details}) {
        if (!part->empty()) console::Write(stream, *part + "\n");
    }
    console::Flush(stream);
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
    // The console box is returned as null, and null installs it again, so handing the result back
    // restores the earlier state. The handler is not owned and must live until it is replaced.
    MessageBoxHandler* previous = installed == &consoleBox ? nullptr : installed;
    installed = handler != nullptr ? handler : &consoleBox;
    return previous;
}

}  // namespace piko
