// Text that is safe to show on one line of a terminal or in a list of one entry a line: every
// control character is written in a visible escaped form, so that a name from the file system can
// neither drive the terminal (an escape sequence) nor break a line apart (LF, CR, TAB).
#pragma once

#include <string>
#include <string_view>

namespace piko {

// UTF-8 text with C0 controls (U+0000 to U+001F, TAB, LF, CR and ESC among them) and DEL as "\xHH"
// and C1 controls (U+0080 to U+009F) as "\uHHHH", in upper-case hexadecimal; everything else as
// it stands. A byte that is not part of valid UTF-8 is shown as "\xHH" too.
std::string VisibleControls(std::string_view utf8);

// A path or name from the file system or an archive (bytes: UTF-8 or CP932) as a console line or
// the completion box shows it: decoded as cp932::ForDisplay decodes it (a byte that is no
// character as "\xHH"), its control characters as above.
std::string VisibleName(std::string_view bytes);

}  // namespace piko
