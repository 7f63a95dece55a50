// CP932 text as the engine walks it: characters of one or two bytes, and the conversions at the
// file system boundary.
#include "cp932.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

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

std::vector<char32_t> Chars32(const std::string& utf8) {
    std::vector<char32_t> chars;
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(p, i, length, c);
        chars.push_back(static_cast<char32_t>(c));
    }
    return chars;
}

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

struct NameCase {
    const char* label;
    std::string name;   // as the file system holds it
    std::string bytes;  // as the document holds it
    bool exact;
};

const NameCase kNameCases[] = {
    {"Utf8", "表ソ", "\x95\x5C\x83\x5C", true},
    {"Ascii", "plain", "plain", true},
    {"QuestionMarkOfItsOwn", "a?b", "a?b", true},
    // Not UTF-8: CP932 bytes as a Windows archive left them, whether CP932 or not.
    {"Cp932Bytes", "\x95\x5C\x83\x5C", "\x95\x5C\x83\x5C", true},
    {"NeitherUtf8NorCp932", "\xFF\xFE\x81", "\xFF\xFE\x81", true},
    {"NoCp932Character", "a\u200Bb", "a?b", false},
    {"OutsideTheBasicPlane", "日\U0001F600", "\x93\xFA?", false},
    {"PrivateUseOutsideTheTable", "\uF86F", "?", false},
    {"YenSignHasNoBestFit", "\u00A5", "?", false},
    // A CR would start a line of its own in the document; a lone LF is data there.
    {"CrInUtf8", "A\r\n\r\n[Item]\r\nTitle=x", "A?\n?\n[Item]?\nTitle=x", false},
    {"CrInCp932Bytes", "\x95\x5C\r", "\x95\x5C?", false},
    {"LoneLf", "a\nb", "a\nb", true},
    // Linux tools unpack with the JIS table; Microsoft's forms give the same bytes.
    {"WaveDashOfJis", "東京\u301C大阪", "\x93\x8C\x8B\x9E\x81\x60\x91\xE5\x8D\xE3", true},
    {"FullwidthTildeOfMicrosoft", "東京\uFF5E大阪", "\x93\x8C\x8B\x9E\x81\x60\x91\xE5\x8D\xE3",
     true},
    {"AllSevenOfJis", "\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC",
     "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA", true},
    {"AllSevenOfMicrosoft", "\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2",
     "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA", true},
};

TEST(Cp932Conversion, NamesFromTheFileSystem) {
    for (const NameCase& c : kNameCases) {
        const cp932::NativeName native = cp932::FromNativeName(c.name);
        EXPECT_EQ(native.bytes, c.bytes) << c.label;
        EXPECT_EQ(native.exact, c.exact) << c.label;
    }
}

TEST(Cp932Conversion, TheGeneralEncoderTakesTheJisFormsToo) {
    EXPECT_EQ(cp932::FromUtf8("\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC"),
              "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA");
    EXPECT_EQ(cp932::FromUtf8("a\rb"), "a\rb");  // only names give up their CR
}

struct SpellingCase {
    const char* label;
    std::string cp932Name;
    std::vector<std::string> spellings;
};

const SpellingCase kSpellingCases[] = {
    {"Ascii", "plain", {"plain"}},
    {"Japanese", "\x95\x5C\x83\x5C", {"表ソ", "\x95\x5C\x83\x5C"}},
    {"WaveDash",
     "\x93\x8C\x8B\x9E\x81\x60\x91\xE5\x8D\xE3",
     {"東京\uFF5E大阪", "東京\u301C大阪", "\x93\x8C\x8B\x9E\x81\x60\x91\xE5\x8D\xE3"}},
    {"AllSeven",
     "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA",
     {"\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2", "\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC",
      "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA"}},
    {"OneOfSevenBesideAscii", "a\x81\x91", {"a\uFFE0", "a\u00A2", "a\x81\x91"}},
    {"HalfWidthKatakana", "\xB1", {"ｱ", "\xB1"}},
    {"NotCp932", "\xFC\xFC", {"\xFC\xFC"}},
    {"DamagedLeadByte", "a\x81", {"a\x81"}},
};

TEST(Cp932Conversion, ItemListSpellingsInTheOrderToTry) {
    for (const SpellingCase& c : kSpellingCases) {
        EXPECT_EQ(cp932::ItemListSpellings(c.cp932Name), c.spellings) << c.label;
    }
}

struct CharsCase {
    const char* label;
    std::string bytes;
    std::vector<char32_t> chars;
};

const CharsCase kCharsCases[] = {
    {"Ascii", "aZ", {U'a', U'Z'}},
    {"ControlCodesAsThemselves", "\x1A\x1C\x7F", {0x1A, 0x1C, 0x7F}},
    {"DoubleByte", "\x95\x5C\x83\x5C", {U'表', U'ソ'}},
    {"HalfWidthKatakana", "\xB1\xDF", {0xFF71, 0xFF9F}},
    {"SingleBytesOutsideJis", "\x80\xA0\xFD\xFE\xFF", {0x80, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3}},
    {"UserDefinedArea", "\xF0\x40\xF9\xFC", {0xE000, 0xE757}},
    {"NecRowThirteen", "\x87\x40", {0x2460}},
    {"UndefinedPairThenItsSecondByte", "\x85\x40z", {0xDC85, U'@', U'z'}},
    {"LeadBeforeAscii", "\x81 ", {0xDC81, U' '}},
    {"LeadAtTheEnd", "a\x81", {U'a', 0xDC81}},
    {"UndefinedLeadBeforeLead", "\x85\x81\x40", {0xDC85, 0x3000}},
};

std::vector<char32_t> Chars(std::string_view bytes) {
    std::vector<char32_t> chars;
    for (std::size_t at = 0; at < bytes.size();) chars.push_back(cp932::NextChar(bytes, at));
    return chars;
}

TEST(Cp932Decoding, CharactersOfAnyBytes) {
    for (const CharsCase& c : kCharsCases) EXPECT_EQ(Chars(c.bytes), c.chars) << c.label;
}

// The walk by characters agrees with the converter on every pair of bytes.
TEST(Cp932Decoding, EveryPairAsTheConverterDecodesIt) {
    int wrong = 0;
    for (int first = 0x80; first <= 0xFF; ++first) {
        for (int second = 0; second <= 0xFF; ++second) {
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            const auto whole = cp932::ToUtf8(pair);
            std::vector<char32_t> expected;
            if (whole && Lead(first) && Trail(second)) {
                expected = Chars32(*whole);
            } else {
                const auto alone = cp932::ToUtf8(pair.substr(0, 1));
                expected = alone ? Chars32(*alone) : std::vector<char32_t>{0xDC00u + first};
                const auto next = Chars(pair.substr(1));
                expected.insert(expected.end(), next.begin(), next.end());
            }
            if (Chars(pair) != expected && ++wrong <= 10) {
                ADD_FAILURE() << std::hex << "bytes 0x" << first << " 0x" << second;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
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
