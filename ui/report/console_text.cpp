/*
 * Walks UTF-8 text one character at a time and rewrites what a terminal could act on or could not
 * decode. SequenceLength measures and checks the character at the current position, and
 * VisibleControls then copies it whole or escapes it through AppendHex. VisibleName first has raw
 * bytes decoded, then sends them down the same path.
 */
#include "console_text.h"

#include <cstdint>
#include <cstdio>

#include "cp932.h"

namespace piko {

namespace {

void AppendHex(std::string& out, const char* form, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, form, value);
    out += text;
}

// Bytes of the UTF-8 sequence that starts at `at`, or 0 when none starts there.
std::size_t SequenceLength(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    std::size_t length = 0;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    if (b >= 0xE0 && b <= 0xEF) length = 3;
    if (b >= 0xF0 && b <= 0xF4) length = 4;
    if (length == 0 || at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
    }
    // Reading at + 1 is in range: length is at least 2 here and the bounds check has passed.
    const auto second = static_cast<unsigned char>(s[at + 1]);
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) ||
        (b == 0xF0 && second < 0x90) || (b == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string VisibleControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = SequenceLength(utf8, at);
        if (length == 0 || (length == 1 && (b < 0x20 || b == 0x7F))) {
            AppendHex(out, "\\x%02X", b);
            // Skips one byte only, so what follows a broken sequence is kept: the bytes E3 41 come
            // out as "\xE3A".
            ++at;
            continue;
        }
        const auto second = length == 2 ? static_cast<unsigned char>(utf8[at + 1]) : 0;
        if (b == 0xC2 && second >= 0x80 && second <= 0x9F) {
            AppendHex(out, "\\u%04X", second);  // U+0080 to U+009F: C2 followed by the code
        } else {
            out.append(utf8.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string VisibleName(std::string_view bytes) {
    return VisibleControls(cp932::ForDisplay(bytes));
}

}  // namespace piko
