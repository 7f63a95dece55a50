// CP932 text as the engine walks it: characters of one or two bytes, and the conversions at the
// file system boundary.
#include "cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace piko {
namespace {

// The two byte ranges, as Microsoft's code page defines them.
bool Lead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

TEST(Cp932Walk, EveryPairOfBytes) {
    int wrong = 0;
    for (int first = 0; first <= 0xFF; ++first) {
        for (int second = 0; second <= 0xFF; ++second) {
            const std::string s{static_cast<char>(first), static_cast<char>(second), 'z'};
            const std::size_t expected = Lead(first) && Trail(second) ? 2 : 1;
            if (cp932::CharLength(s, 0) != expected && ++wrong <= 10) {
                ADD_FAILURE() << std::hex << "bytes 0x" << first << " 0x" << second << ": length "
                              << cp932::CharLength(s, 0) << ", expected " << expected;
            }
            // The character after a pair of bytes starts where the walk says.
            const std::size_t count = expected == 2 || Lead(second) ? 2 : 3;  // "z" is a trail byte
            if (cp932::CharCount(s) != count && ++wrong <= 10) {
                ADD_FAILURE() << std::hex << "bytes 0x" << first << " 0x" << second << " z: count "
                              << cp932::CharCount(s) << ", expected " << count;
            }
        }
        // A lead byte that ends the text is a character by itself.
        EXPECT_EQ(cp932::CharLength(std::string(1, static_cast<char>(first)), 0), 1u);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Cp932Walk, PositionsCountCharacters) {
    // 表 and ソ end in 0x5C; ｱ is one byte; 0x81 before "1" is a damaged character of its own.
    const std::string s = std::string("\x95\x5C") + "a\x83\x5C\xB1\x81" + "1\x81";
    EXPECT_EQ(cp932::CharCount(s), 7u);
    EXPECT_EQ(cp932::FromChar(s, 2), s.substr(2));
    EXPECT_EQ(cp932::FromChar(s, 3), s.substr(3));
    EXPECT_EQ(cp932::FromChar(s, 4), s.substr(5));
    EXPECT_EQ(cp932::FromChar(s, 5), s.substr(6));
    EXPECT_EQ(cp932::FromChar(s, 6), "1\x81");
    EXPECT_EQ(cp932::FromChar(s, 8), "");
    EXPECT_EQ(cp932::FromChar(s, 100), "");
    EXPECT_EQ(cp932::LastChar(s), "\x81");
    EXPECT_EQ(cp932::LastChar("\x95\x5C"), "\x95\x5C");
    EXPECT_EQ(cp932::LastChar("a\\"), "\\");
    EXPECT_EQ(cp932::LastChar(""), "");
    // The "\" inside 表 is no match; the one after it is.
    EXPECT_EQ(cp932::FindAscii("\x95\x5C\\", "\\"), 2u);
    EXPECT_EQ(cp932::FindAscii("\x95\x5C", "\\"), 0u);
    EXPECT_EQ(cp932::FindAscii("\x81,", ","), 2u);
    EXPECT_EQ(cp932::FindAscii("a,b,c", ",", 3), 4u);
}

std::string Utf8(const std::string& cp932) { return cp932::ToUtf8(cp932).value_or("<none>"); }

TEST(Cp932Conversion, ControlCodesMapToThemselves) {
    // Alone, and beside a double-byte character so that the code page converter is used.
    for (const std::string prefix : {"", "\x82\xA0"}) {
        const std::string utf8Prefix = prefix.empty() ? "" : "あ";
        for (const char control : {'\x1A', '\x1C', '\x7F'}) {
            EXPECT_EQ(Utf8(prefix + control), utf8Prefix + control) << int(control);
            EXPECT_EQ(cp932::FromUtf8(utf8Prefix + control), prefix + control) << int(control);
        }
    }
}

TEST(Cp932Conversion, CharactersCp932CannotHoldBecomeOneQuestionMarkEach) {
    EXPECT_EQ(cp932::FromUtf8("a\u200Bb"), "a?b");
    EXPECT_EQ(cp932::FromUtf8("\uFEFFa"), "?a");
    EXPECT_EQ(cp932::FromUtf8("日\U0001F600本"), "\x93\xFA?\x96\x7B");
    EXPECT_EQ(cp932::FromUtf8("\u00A5"), "?");  // no best fit to "\"
    EXPECT_EQ(cp932::FromUtf8("\u00E9t\u00E9"), "?t?");
}

TEST(Cp932Conversion, SingleBytesOutsideJisDecode) {
    EXPECT_EQ(Utf8("\x80"), "\u0080");
    EXPECT_EQ(Utf8("\xA0"), "\uF8F0");
    EXPECT_EQ(Utf8("\xFD\xFE\xFF"), "\uF8F1\uF8F2\uF8F3");
    EXPECT_EQ(Utf8("\xB1\xDF"), "\uFF71\uFF9F");  // half-width katakana
    EXPECT_EQ(cp932::FromUtf8("\uF8F0\u0080\uF8F3"), "\xA0\x80\xFF");
}

TEST(Cp932Conversion, DuplicateCodesDecodeToOneCharacterAndEncodeToOne) {
    EXPECT_EQ(Utf8("\x87\x90"), "\u2252");  // NEC row 13
    EXPECT_EQ(Utf8("\x81\xE0"), "\u2252");  // JIS
    EXPECT_EQ(cp932::FromUtf8("\u2252"), "\x81\xE0");
    EXPECT_EQ(Utf8("\xEE\xEF"), "\u2170");  // NEC-selected IBM extension
    EXPECT_EQ(Utf8("\xFA\x40"), "\u2170");  // IBM extension
    EXPECT_EQ(cp932::FromUtf8("\u2170"), "\xFA\x40");
}

TEST(Cp932Conversion, BytesThatAreNotCp932DoNotDecode) {
    EXPECT_FALSE(cp932::ToUtf8("\xFC\xFC"));
    EXPECT_FALSE(cp932::ToUtf8("\x81"));
    EXPECT_FALSE(cp932::ToUtf8("\x81 "));
    EXPECT_FALSE(cp932::ToUtf8("a\x85\x40"));
}

TEST(Cp932Conversion, NamesFromTheFileSystem) {
    EXPECT_EQ(cp932::FromNativeName("表ソ"), "\x95\x5C\x83\x5C");
    EXPECT_EQ(cp932::FromNativeName("plain"), "plain");
    // Not UTF-8: CP932 bytes as a Windows archive left them.
    EXPECT_EQ(cp932::FromNativeName("\x95\x5C\x83\x5C"), "\x95\x5C\x83\x5C");
    EXPECT_EQ(cp932::FromNativeName("\xFF\xFE"), "\xFF\xFE");
}

TEST(Cp932Conversion, ForDisplayGivesUtf8ForAnyBytes) {
    EXPECT_EQ(cp932::ForDisplay("表"), "表");
    EXPECT_EQ(cp932::ForDisplay("\x95\x5C"), "表");
    // A folder with a UTF-8 name holding a CP932 one, as a Windows archive unpacks.
    EXPECT_EQ(cp932::ForDisplay("/home/表/\x95\x5C\x83\x5C/x"), "/home/表/表ソ/x");
    EXPECT_TRUE(cp932::IsValidUtf8(cp932::ForDisplay("a\xFC\xFC\x81")));
}

}  // namespace
}  // namespace piko
