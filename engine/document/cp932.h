// Code page 932 (Windows Shift_JIS) as the PIKO files hold it.
//
// Texts read from PIKO files stay bytes from the first read to the last write, so that every
// title, address, memo and folder name reaches the document exactly as it stood in the source,
// including bytes that are not valid CP932 and the duplicate NEC/IBM codes of one character.
// Positions and lengths are counted in CP932 characters by walking lead and trail bytes.
// Only names that cross the file system boundary are converted, through ICU.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace piko::cp932 {

constexpr bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr bool IsTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes taken by the character that starts at byte offset `at`: 2 for a lead byte followed by a
// trail byte, otherwise 1 (so ASCII after a damaged lead byte is still seen as itself).
constexpr std::size_t CharLength(std::string_view s, std::size_t at) {
    if (at + 1 < s.size() && IsLeadByte(static_cast<unsigned char>(s[at])) &&
        IsTrailByte(static_cast<unsigned char>(s[at + 1]))) {
        return 2;
    }
    return 1;
}

std::size_t CharCount(std::string_view s);

// Byte offset at which character number `position` (counted from 1) begins; the size of the text
// when it has fewer characters.
std::size_t OffsetOfChar(std::string_view s, std::size_t position);

// The text from character number `position` (counted from 1) to its end.
std::string_view FromChar(std::string_view s, std::size_t position);

// The bytes of the last character, or an empty view for an empty text.
std::string_view LastChar(std::string_view s);

// Position (from 1) of the first occurrence of the ASCII text `needle` that begins on a character
// boundary at or after character `from`; 0 when there is none. A byte that is the second half of
// a double-byte character never matches.
std::size_t FindAscii(std::string_view s, std::string_view needle, std::size_t from = 1);

// Strict decoding into UTF-8 with Microsoft's table; nothing when the bytes are not CP932.
std::optional<std::string> ToUtf8(std::string_view bytes);

// Encoding of valid UTF-8 with Microsoft's table without best fit: a character that CP932 cannot
// hold becomes "?". The seven characters that Linux tools convert by the JIS table (WAVE DASH,
// MINUS SIGN, DOUBLE VERTICAL LINE, EM DASH, CENT, POUND and NOT SIGN) encode as their Microsoft
// counterparts, so a name means the same bytes whichever table unpacked it.
std::string FromUtf8(std::string_view utf8);

bool IsValidUtf8(std::string_view s);

// A name from the file system in CP932 bytes, and whether the document holds it exactly: `exact`
// is false when any character had to be written as "?".
struct NativeName {
    std::string bytes;
    bool exact;
};

// A name from the file system (UTF-8 on Linux) as the document needs it. A name that is not valid
// UTF-8 was unpacked with its Windows CP932 bytes and is taken as it stands. A CR in either kind
// is written as "?": in the document it would start a new line. A lone LF stays. On Windows a
// lone surrogate of a UTF-16 name (in generalised UTF-8) is a character CP932 lacks: "?".
NativeName FromNativeName(std::string_view name);

// The file-system spellings (without ".pli") under which an item list is looked up for a folder
// name of a tree file (CP932 bytes), in the order to try: UTF-8 by Microsoft's table; the same
// with the JIS forms of the seven characters, where they differ; the bytes as they stand. No
// spelling twice; a name that is not CP932 has only its bytes.
std::vector<std::string> ItemListSpellings(std::string_view cp932Name);

// The character that starts at byte offset `at` (before the end) decoded with Microsoft's table,
// and `at` moved past it. A lead byte that starts no character of the table (with the byte after
// it, or at the end) counts by itself as U+DC00 plus the byte, and the next character starts after
// it. Every byte string decodes this way, so any name can be ordered by characters.
char32_t NextChar(std::string_view s, std::size_t& at);

// A path or name for showing to the user in UTF-8, whatever bytes it holds: name by name as
// UTF-8, else as CP932; a byte that is a character in neither (0xFF, 0x80 in CP932) as the four
// characters "\xHH", in upper-case hexadecimal.
std::string ForDisplay(std::string_view bytes);

}  // namespace piko::cp932
