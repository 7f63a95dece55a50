#include "cp932.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "thread_exit.h"

namespace piko::cp932 {

std::size_t CharCount(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < s.size(); at += CharLength(s, at)) ++count;
    return count;
}

std::size_t OffsetOfChar(std::string_view s, std::size_t position) {
    std::size_t at = 0;
    for (std::size_t n = 1; n < position && at < s.size(); ++n) at += CharLength(s, at);
    return at < s.size() ? at : s.size();
}

std::string_view FromChar(std::string_view s, std::size_t position) {
    return s.substr(OffsetOfChar(s, position));
}

std::string_view LastChar(std::string_view s) {
    std::size_t last = 0;
    for (std::size_t at = 0; at < s.size(); at += CharLength(s, at)) last = at;
    return s.substr(last);
}

std::size_t FindAscii(std::string_view s, std::string_view needle, std::size_t from) {
    std::size_t position = 1;
    for (std::size_t at = 0; at < s.size(); at += CharLength(s, at), ++position) {
        // The first byte is looked at before the whole needle is compared.
        if (position >= from && (needle.empty() || s[at] == needle[0]) &&
            s.substr(at, needle.size()) == needle) {
            return position;
        }
    }
    return 0;
}

namespace {

// Microsoft's table maps five single bytes that ICU's windows-31j rejects; ICU reports them to the
// callbacks below, which complete the table with them.
struct ExtraSingleByte {
    unsigned char byte;
    UChar unit;
};
constexpr ExtraSingleByte kExtraSingleBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// ICU's table follows the IBM PC convention for three control codes (0x1A, 0x1C and 0x7F are
// rotated); Windows maps all of 0x00-0x7F to themselves. ICU's side of the rotation:
// byte 0x1A <-> U+001C, byte 0x1C <-> U+007F, byte 0x7F <-> U+001A.
UChar FromIcuControl(UChar u) {
    switch (u) {
        case 0x001C:
            return 0x001A;
        case 0x007F:
            return 0x001C;
        case 0x001A:
            return 0x007F;
        default:
            return u;
    }
}
UChar ToIcuControl(UChar u) {
    switch (u) {
        case 0x001A:
            return 0x001C;
        case 0x001C:
            return 0x007F;
        case 0x007F:
            return 0x001A;
        default:
            return u;
    }
}

void ToUnicodeCallback(const void*, UConverterToUnicodeArgs* args, const char* units,
                       int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    if (length == 1) {
        for (const auto& extra : kExtraSingleBytes) {
            if (static_cast<unsigned char>(units[0]) == extra.byte) {
                *err = U_ZERO_ERROR;
                ucnv_cbToUWriteUChars(args, &extra.unit, 1, 0, err);
                return;
            }
        }
    }
    // Anything else is not CP932: leave the error standing, the conversion stops.
}

// The "?" written by FromUnicodeCallback in this thread; the converter is per thread too.
thread_local int tSubstitutions = 0;

void FromUnicodeCallback(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                         UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    for (const auto& extra : kExtraSingleBytes) {
        if (codePoint == extra.unit) {
            const char byte = static_cast<char>(extra.byte);
            ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
            return;
        }
    }
    // One "?" for every character CP932 cannot hold, formatting characters included: ICU's own
    // callbacks would drop those silently.
    ++tSubstitutions;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

UConverter* Converter() {
    // Each thread's own, closed when the thread ends.
    thread_local UConverter* converter = [] {
        UErrorCode err = U_ZERO_ERROR;
        // "cp932" and "Shift_JIS" are ambiguous aliases in ICU; "windows-31j" is Microsoft's.
        UConverter* c = ucnv_open("windows-31j", &err);
        if (U_FAILURE(err)) throw std::runtime_error("ICU has no windows-31j converter");
        ucnv_setToUCallBack(c, ToUnicodeCallback, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(c, FromUnicodeCallback, nullptr, nullptr, nullptr, &err);
        ucnv_setFallback(c, false);
        ReleaseAtThreadExit([](void* opened) { ucnv_close(static_cast<UConverter*>(opened)); }, c);
        return c;
    }();
    return converter;
}

// Both tables map 0x00-0x7F to U+0000-U+007F; most names are plain ASCII and need no ICU.
bool IsAscii(std::string_view s) {
    for (const char ch : s) {
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ToUtf8(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    UConverter* c = Converter();
    ucnv_resetToUnicode(c);
    std::vector<UChar> units(bytes.size() + 1);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, units.data(), static_cast<int32_t>(units.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    for (int32_t i = 0; i < n; ++i) units[i] = FromIcuControl(units[i]);

    std::string utf8(static_cast<std::size_t>(n) * 3, '\0');
    int32_t written = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &written, units.data(), n, &err);
    if (U_FAILURE(err)) return std::nullopt;
    utf8.resize(static_cast<std::size_t>(written));
    return utf8;
}

namespace {

// The JIS table's forms of seven characters, as Linux tools write them, and the characters
// Microsoft's table has for the same codes.
struct JisForm {
    UChar jis;
    UChar microsoft;
};
constexpr JisForm kJisForms[] = {{0x301C, 0xFF5E}, {0x2212, 0xFF0D}, {0x2016, 0x2225},
                                 {0x2014, 0x2015}, {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1},
                                 {0x00AC, 0xFFE2}};

UChar MicrosoftForm(UChar u) {
    for (const auto& form : kJisForms) {
        if (u == form.jis) return form.microsoft;
    }
    return u;
}

UChar32 JisFormOf(UChar32 c) {
    for (const auto& form : kJisForms) {
        if (c == form.microsoft) return form.jis;
    }
    return c;
}

// ICU applies its own fallbacks to private use characters whatever the fallback setting (U+F86F
// would become 0x8782); Microsoft's table holds only the user-defined area U+E000-U+E757 and the
// four single bytes U+F8F0-U+F8F3.
bool IsPrivateUseOutsideTable(UChar u) {
    return u >= 0xE758 && u <= 0xF8FF && (u < 0xF8F0 || u > 0xF8F3);
}

// Converts the UTF-16 units in place into what the converter is to see, and tells whether every
// one of them is a character the table can hold as it is.
bool PrepareForEncoding(UChar* units, int32_t length) {
    bool exact = true;
    for (int32_t i = 0; i < length; ++i) {
        units[i] = MicrosoftForm(ToIcuControl(units[i]));
        if (IsPrivateUseOutsideTable(units[i])) {
            units[i] = u'?';
            exact = false;
        }
    }
    return exact;
}

NativeName Encode(std::string_view utf8) {
    if (IsAscii(utf8)) return NativeName{std::string(utf8), true};
    std::vector<UChar> units(utf8.size() + 1);
    int32_t length = 0;
    int32_t invalid = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), U'?', &invalid, &err);
    if (U_FAILURE(err)) return NativeName{std::string(utf8), false};
    const bool prepared = PrepareForEncoding(units.data(), length);

    UConverter* c = Converter();
    ucnv_resetFromUnicode(c);
    tSubstitutions = 0;
    std::string out(static_cast<std::size_t>(length) * 2 + 2, '\0');
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), units.data(),
                                      length, &err);
    if (U_FAILURE(err)) return NativeName{std::string(utf8), false};
    out.resize(static_cast<std::size_t>(n));
    return NativeName{std::move(out), prepared && invalid == 0 && tSubstitutions == 0};
}

}  // namespace

std::string FromUtf8(std::string_view utf8) { return Encode(utf8).bytes; }

bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(p, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

#if defined(_WIN32)
namespace {

// A Windows name is UTF-16, where a surrogate may stand alone; the door gives such a one as the
// three bytes generalised UTF-8 has for it (ED A0..BF 80..BF), so that the name opens again. Each
// is one character that CP932 lacks: "?". Nothing when the name holds no such character or is no
// generalised UTF-8 at all (bytes of an archive's CP932 name).
std::optional<std::string> WithoutLoneSurrogates(std::string_view name) {
    std::string out;
    bool found = false;
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < length;) {
        if (p[i] == 0xED && i + 2 < length && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF &&
            (p[i + 2] & 0xC0) == 0x80) {
            out += '?';
            found = true;
            i += 3;
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, length, c);
        if (c < 0) return std::nullopt;
        out.append(
            name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    if (!found) return std::nullopt;
    return out;
}

}  // namespace
#endif

NativeName FromNativeName(std::string_view name) {
#if defined(_WIN32)
    if (const auto replaced = WithoutLoneSurrogates(name)) {
        NativeName native = FromNativeName(*replaced);
        native.exact = false;
        return native;
    }
#endif
    NativeName native = IsValidUtf8(name) ? Encode(name) : NativeName{std::string(name), true};
    // 0x0D is never the second byte of a CP932 character: every one is a CR.
    for (char& ch : native.bytes) {
        if (ch == '\r') {
            ch = '?';
            native.exact = false;
        }
    }
    return native;
}

namespace {

std::string WithJisForms(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_UNSAFE(p, i, c);
        char buffer[U8_MAX_LENGTH];
        int32_t written = 0;
        U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), written, JisFormOf(c));
        out.append(buffer, static_cast<std::size_t>(written));
    }
    return out;
}

}  // namespace

std::vector<std::string> ItemListSpellings(std::string_view cp932Name) {
    std::vector<std::string> spellings;
    const auto add = [&spellings](std::string spelling) {
        if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) {
            spellings.push_back(std::move(spelling));
        }
    };
    if (const auto utf8 = ToUtf8(cp932Name)) {
        add(*utf8);
        add(WithJisForms(*utf8));
    }
    add(std::string(cp932Name));
    return spellings;
}

namespace {

constexpr char16_t kNoChar = 0xFFFF;  // a noncharacter, never in the table
constexpr std::size_t kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

std::size_t LeadIndex(unsigned char lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

// Ordering decodes names byte by byte in every comparison, far too often for a converter call;
// these are ICU's answers (with the completions above) for every single byte and pair, asked once.
struct DecodeTables {
    std::array<char16_t, 256> single;
    std::array<char16_t, kLeadCount * 256> pair;
};

// The one UTF-16 unit the bytes decode to as a whole, or kNoChar.
char16_t DecodeWhole(const char* bytes, int32_t length) {
    UConverter* c = Converter();
    ucnv_resetToUnicode(c);
    UChar units[4];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, units, 4, bytes, length, &err);
    return U_SUCCESS(err) && n == 1 ? units[0] : kNoChar;
}

DecodeTables BuildDecodeTables() {
    DecodeTables tables;
    for (int b = 0; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        // Both tables map 0x00-0x7F to themselves; ICU's rotated control codes are not asked.
        tables.single[b] = b < 0x80 ? static_cast<char16_t>(b) : DecodeWhole(&byte, 1);
    }
    for (int lead = 0x80; lead < 0x100; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
        for (int second = 0; second < 0x100; ++second) {
            const char bytes[] = {static_cast<char>(lead), static_cast<char>(second)};
            tables.pair[LeadIndex(static_cast<unsigned char>(lead)) * 256 + second] =
                DecodeWhole(bytes, 2);
        }
    }
    return tables;
}

const DecodeTables& Tables() {
    static const DecodeTables tables = BuildDecodeTables();
    return tables;
}

constexpr char32_t kEscapeBase = 0xDC00;

}  // namespace

char32_t NextChar(std::string_view s, std::size_t& at) {
    const auto b = static_cast<unsigned char>(s[at++]);
    if (b < 0x80) return b;
    const DecodeTables& tables = Tables();
    if (IsLeadByte(b)) {
        if (at < s.size()) {
            const char16_t u = tables.pair[LeadIndex(b) * 256 + static_cast<unsigned char>(s[at])];
            if (u != kNoChar) {
                ++at;
                return u;
            }
        }
        return kEscapeBase + b;
    }
    const char16_t u = tables.single[b];
    return u != kNoChar ? u : kEscapeBase + b;
}

namespace {

void AppendByte(std::string& shown, unsigned char b) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += kDigits[b >> 4];
    shown += kDigits[b & 0x0F];
}

// A single byte that the table decodes although it is no character: 0x80 to U+0080, and 0xA0 and
// 0xFD to 0xFF to the private use characters U+F8F0 to U+F8F3, which no font shows.
bool IsNoCharacter(char32_t decoded) {
    return decoded == 0x80 || (decoded >= 0xF8F0 && decoded <= 0xF8F3);
}

// CP932 decoded, every byte that is no character as "\xHH".
std::string DecodedForDisplay(std::string_view bytes) {
    std::string shown;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        const char32_t c = NextChar(bytes, at);
        if (at - start == 1 && static_cast<unsigned char>(bytes[start]) >= 0x80 &&
            (IsNoCharacter(c) || c >= kEscapeBase)) {
            AppendByte(shown, static_cast<unsigned char>(bytes[start]));
            continue;
        }
        // Every other value of the table is a character of the BMP, never a surrogate.
        uint8_t utf8[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(utf8, length, static_cast<UChar32>(c));
        shown.append(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    }
    return shown;
}

// One name of a path for showing: UTF-8 as it stands, else CP932 decoded, else its UTF-8 parts;
// a byte that is no character in either as "\xHH".
std::string NameForDisplay(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    if (ToUtf8(bytes)) return DecodedForDisplay(bytes);
    std::string shown;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, length, c);
        if (c < 0) {
            for (int32_t b = start; b < i; ++b) AppendByte(shown, p[b]);
        } else {
            shown.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return shown;
}

}  // namespace

// Name by name: CP932 names unpacked from Windows often sit below folders with UTF-8 names. A
// "/" is never part of a CP932 character.
std::string ForDisplay(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string shown;
    for (;;) {
        const std::size_t slash = bytes.find('/');
        shown += NameForDisplay(bytes.substr(0, slash));
        if (slash == std::string_view::npos) return shown;
        shown += '/';
        bytes.remove_prefix(slash + 1);
    }
}

}  // namespace piko::cp932
