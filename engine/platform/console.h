// The program's console: its standard output and standard error, which take text in UTF-8. A
// terminal is given the bytes as they stand; a Windows console window is given the characters
// (WriteConsoleW), so that Japanese shows whatever the console's code page; what goes to a file
// or a pipe is UTF-8, with CR LF line ends on Windows as its text files have them, LF elsewhere.
#pragma once

#include <optional>
#include <string_view>

#include "file_system.h"

namespace piko::console {

enum class Stream { Output, Error };

// Writes the text to the stream. A stream that nobody reads any more, or that is not there, loses
// it without a word: the program's outcome stays what it is.
void Write(Stream stream, std::string_view utf8);
// Hands on what the stream still holds back.
void Flush(Stream stream);

// The file whose content the stream's lines would become part of (a regular file, a pipe, a
// socket), by its identity; nothing for a terminal, a console window, the null device, or a
// stream that is not there, which show the lines and keep nothing.
std::optional<fs::Identity> FileOf(Stream stream);

// A program started from the file manager (Windows' Explorer) has a console window of its own,
// which nothing else uses; the window mode gives it up, so that only the window shows. A console
// shared with the shell that started the program stays. Nothing where there are no such
// consoles.
void LeaveOwnConsole();

}  // namespace piko::console
