// The conversions against Microsoft's own CP932 table, read at run time from the file that
// PIKO_CP932_TABLE names (bestfit format: MBTABLE and DBCSTABLE decode, WCTABLE encodes with its
// best-fit entries).
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cp932.h"

namespace piko {
namespace {

struct Table {
    std::map<std::string, std::uint32_t> decode;  // bytes -> code point
    std::map<std::uint32_t, std::string> encode;  // code point -> bytes, best fit included
    // Lead bytes whose table holds a single entry that maps to the default character: the lead
    // byte starts no character at all, and the entry only stands in for "undefined".
    std::map<std::string, std::uint32_t> placeholders;
};

std::string Bytes(std::uint32_t value) {
    if (value < 0x100) return std::string(1, static_cast<char>(value));
    return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string Utf8Of(std::uint32_t codePoint) {
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), length, static_cast<UChar32>(codePoint));
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string Hex(const std::string& bytes) {
    std::ostringstream out;
    for (const char b : bytes) out << std::hex << "0x" << (static_cast<unsigned>(b) & 0xFF) << ' ';
    return out.str();
}

// Parses the table; an empty optional-like result (no entries) when the file cannot be read.
bool LoadTable(const std::string& path, Table& table) {
    std::ifstream in(path);
    if (!in) return false;
    enum class Section { None, Single, Range, Double, Wide } section = Section::None;
    std::uint32_t lead = 0;
    std::size_t doubleCount = 0;
    std::uint32_t defaultUnicode = 0x30FB;
    std::map<std::string, std::uint32_t> current;  // entries of the current DBCSTABLE
    const auto endDouble = [&] {
        if (section != Section::Double) return;
        auto& target = doubleCount == 1 && current.begin()->second == defaultUnicode
                           ? table.placeholders
                           : table.decode;
        target.insert(current.begin(), current.end());
        current.clear();
    };
    std::string line;
    while (std::getline(in, line)) {
        if (const std::size_t comment = line.find(';'); comment != std::string::npos) {
            const std::string note = line.substr(comment);
            line.resize(comment);
            // The second lead byte range stands among the double-byte tables.
            if (note.find("Lead Byte Range") != std::string::npos) continue;
            if (line.rfind("DBCSTABLE", 0) == 0) {
                endDouble();
                section = Section::Double;
                const std::size_t at = note.find("0x");
                lead = static_cast<std::uint32_t>(std::stoul(note.substr(at), nullptr, 16));
                doubleCount = std::stoul(line.substr(9));
                continue;
            }
        }
        std::istringstream words(line);
        std::string first;
        std::string second;
        if (!(words >> first)) continue;
        if (first == "CPINFO") {
            std::string count, defaultByte, defaultChar;
            words >> count >> defaultByte >> defaultChar;
            defaultUnicode = static_cast<std::uint32_t>(std::stoul(defaultChar, nullptr, 16));
            continue;
        }
        if (first == "MBTABLE" || first == "DBCSRANGE" || first == "WCTABLE") {
            endDouble();
            section = first == "MBTABLE"     ? Section::Single
                      : first == "DBCSRANGE" ? Section::Range
                                             : Section::Wide;
            continue;
        }
        if (first.rfind("0x", 0) != 0 || !(words >> second)) continue;
        const auto a = static_cast<std::uint32_t>(std::stoul(first, nullptr, 16));
        const auto b = static_cast<std::uint32_t>(std::stoul(second, nullptr, 16));
        switch (section) {
            case Section::Single:
                table.decode[Bytes(a)] = b;
                break;
            case Section::Double:
                current[Bytes((lead << 8) | a)] = b;
                break;
            case Section::Wide:
                table.encode[a] = Bytes(b);
                break;
            default:
                break;  // lead byte ranges: the walk tests cover them
        }
    }
    endDouble();
    return !table.decode.empty() && !table.encode.empty();
}

class Cp932Table : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* path = std::getenv("PIKO_CP932_TABLE");
        path_ = path != nullptr ? path : "";
        table_ = new Table;
        loaded_ = !path_.empty() && LoadTable(path_, *table_);
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    void SetUp() override {
        if (!loaded_) {
            GTEST_SKIP() << "Microsoft's CP932 table is not at \"" << path_
                         << "\" (set the CMake cache variable PIKO_CP932_TABLE to the "
                            "cp932-microsoft-bestfit.txt file)";
        }
    }
    static std::string path_;
    static Table* table_;
    static bool loaded_;
};
std::string Cp932Table::path_;
Table* Cp932Table::table_ = nullptr;
bool Cp932Table::loaded_ = false;

// "あ" in front brings every conversion through the code page converter, also for ASCII.
const std::string kPrefixBytes = "\x82\xA0";
const std::string kPrefixUtf8 = "あ";

TEST_F(Cp932Table, TheTableIsComplete) {
    EXPECT_GE(table_->decode.size(), 7900u);
    EXPECT_GE(table_->encode.size(), 9400u);
}

TEST_F(Cp932Table, EveryCharacterOfTheTableDecodes) {
    int wrong = 0;
    for (const auto& [bytes, codePoint] : table_->decode) {
        for (const std::string& prefix : {std::string(), kPrefixBytes}) {
            const auto utf8 = cp932::ToUtf8(prefix + bytes);
            const std::string expected = (prefix.empty() ? "" : kPrefixUtf8) + Utf8Of(codePoint);
            if (utf8 != expected && ++wrong <= 20) {
                ADD_FAILURE() << Hex(bytes) << "should decode to U+" << std::hex << codePoint
                              << (prefix.empty() ? "" : " after a double-byte character");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Ordering reads names character by character: every entry is one character there, and a lead
// byte that starts none stands for itself (U+DC00 plus the byte).
TEST_F(Cp932Table, EveryCharacterOfTheTableIsOneCharacterOfANameToOrder) {
    int wrong = 0;
    for (const auto& [bytes, codePoint] : table_->decode) {
        std::size_t at = 0;
        const char32_t got = cp932::NextChar(bytes, at);
        if ((got != codePoint || at != bytes.size()) && ++wrong <= 20) {
            ADD_FAILURE() << Hex(bytes) << "gives U+" << std::hex << static_cast<std::uint32_t>(got)
                          << " of " << at << " bytes instead of U+" << codePoint;
        }
    }
    EXPECT_EQ(wrong, 0);
    for (const auto& [bytes, codePoint] : table_->placeholders) {
        std::size_t at = 0;
        EXPECT_EQ(cp932::NextChar(bytes, at), 0xDC00u + (static_cast<unsigned>(bytes[0]) & 0xFF))
            << Hex(bytes);
        EXPECT_EQ(at, 1u) << Hex(bytes);
    }
}

TEST_F(Cp932Table, BytesOutsideTheTableDoNotDecode) {
    int wrong = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string single = bytes.substr(0, 1);
            if (table_->decode.count(bytes) || table_->decode.count(single)) continue;
            if (cp932::ToUtf8(bytes) && ++wrong <= 20) {
                ADD_FAILURE() << Hex(bytes) << "decodes to " << *cp932::ToUtf8(bytes);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    for (const auto& [bytes, codePoint] : table_->placeholders) {
        EXPECT_FALSE(cp932::ToUtf8(bytes)) << Hex(bytes) << "is no character";
    }
}

// The JIS table's forms of seven characters, as Linux tools unpack names, and the characters
// Microsoft's table has at their codes.
struct JisForm {
    std::uint32_t jis;
    std::uint32_t microsoft;
    std::string bytes;
};
const JisForm kJisForms[] = {
    {0x301C, 0xFF5E, "\x81\x60"}, {0x2212, 0xFF0D, "\x81\x7C"}, {0x2016, 0x2225, "\x81\x61"},
    {0x2014, 0x2015, "\x81\x5C"}, {0x00A2, 0xFFE0, "\x81\x91"}, {0x00A3, 0xFFE1, "\x81\x92"},
    {0x00AC, 0xFFE2, "\x81\xCA"},
};

// Encoding is Microsoft's table without best fit: a character is encoded only into bytes that
// decode back to it; every other character, best-fit ones and those the table lacks, is "?". The
// seven JIS forms are the exception: they take their Microsoft counterparts' codes.
TEST_F(Cp932Table, EveryCharacterEncodesWithoutBestFit) {
    int wrong = 0;
    int roundTrips = 0;
    for (std::uint32_t codePoint = 1; codePoint <= 0x10FFFF; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
        if (codePoint > 0xFFFF && codePoint % 0x100 != 0) continue;  // a sample of the planes
        std::string expected = "?";
        for (const JisForm& form : kJisForms) {
            if (codePoint == form.jis) expected = table_->encode.at(form.microsoft);
        }
        if (const auto entry = table_->encode.find(codePoint); entry != table_->encode.end()) {
            const auto back = table_->decode.find(entry->second);
            if (back != table_->decode.end() && back->second == codePoint && expected == "?") {
                expected = entry->second;
                ++roundTrips;
            }
        }
        for (const bool prefixed : {false, true}) {
            const std::string got =
                cp932::FromUtf8((prefixed ? kPrefixUtf8 : "") + Utf8Of(codePoint));
            const std::string want = (prefixed ? kPrefixBytes : "") + expected;
            if (got != want && ++wrong <= 20) {
                ADD_FAILURE() << "U+" << std::hex << codePoint << " encodes to " << Hex(got)
                              << "instead of " << Hex(want)
                              << (prefixed ? "after a double-byte character" : "");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(roundTrips, 7000);
}

TEST_F(Cp932Table, TheSevenJisFormsEncodeAsTheirMicrosoftCounterparts) {
    for (const JisForm& form : kJisForms) {
        SCOPED_TRACE(Hex(form.bytes));
        const auto entry = table_->encode.find(form.microsoft);
        ASSERT_NE(entry, table_->encode.end());
        EXPECT_EQ(entry->second, form.bytes);
        EXPECT_EQ(table_->decode.at(form.bytes), form.microsoft);
        EXPECT_EQ(cp932::FromUtf8(Utf8Of(form.jis)), form.bytes);
        const cp932::NativeName native = cp932::FromNativeName(kPrefixUtf8 + Utf8Of(form.jis));
        EXPECT_EQ(native.bytes, kPrefixBytes + form.bytes);
        EXPECT_TRUE(native.exact);
        const std::vector<std::string> spellings = {Utf8Of(form.microsoft), Utf8Of(form.jis),
                                                    form.bytes};
        EXPECT_EQ(cp932::ItemListSpellings(form.bytes), spellings);
    }
}

}  // namespace
}  // namespace piko
