#include "folder_order.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "cp932.h"

namespace piko {

namespace {

constexpr std::int32_t kEndOfName = -1;  // before every character

// The characters of one name: UTF-8 when all of it is valid UTF-8, else CP932 by Microsoft's
// table (every byte string decodes so).
class NameChars {
  public:
    NameChars(std::string_view name, bool utf8, std::size_t from)
        : name_(name), utf8_(utf8), at_(from) {}

    std::int32_t Next() {
        if (at_ >= name_.size()) return kEndOfName;
        const auto b = static_cast<unsigned char>(name_[at_]);
        if (b < 0x80) {
            ++at_;
            return b;
        }
        if (!utf8_) return static_cast<std::int32_t>(cp932::NextChar(name_, at_));
        const auto* p = reinterpret_cast<const uint8_t*>(name_.data());
        auto i = static_cast<int32_t>(at_);
        UChar32 c;
        U8_NEXT_UNSAFE(p, i, c);
        at_ = static_cast<std::size_t>(i);
        return c;
    }

  private:
    std::string_view name_;
    bool utf8_;
    std::size_t at_;
};

// The JIS table's forms of seven characters, which the document holds as the same codes as their
// Microsoft counterparts: a name sorts by what the document will show, whichever table a tool
// unpacked it with.
std::int32_t MicrosoftForm(std::int32_t c) {
    switch (c) {
        case 0x301C:
            return 0xFF5E;
        case 0x2212:
            return 0xFF0D;
        case 0x2016:
            return 0x2225;
        case 0x2014:
            return 0x2015;
        case 0x00A2:
            return 0xFFE0;
        case 0x00A3:
            return 0xFFE1;
        case 0x00AC:
            return 0xFFE2;
        default:
            return c;
    }
}

std::int32_t Folded(std::int32_t c) {
    // ASCII, by far the most common, folds without a call.
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;  // kEndOfName too
    return static_cast<std::int32_t>(u_foldCase(MicrosoftForm(c), U_FOLD_CASE_DEFAULT));
}

struct Name {
    std::string_view bytes;
    bool utf8;
};

int CompareChars(const Name& a, const Name& b, std::size_t from, bool folded) {
    NameChars x(a.bytes, a.utf8, from);
    NameChars y(b.bytes, b.utf8, from);
    for (;;) {
        std::int32_t cx = x.Next();
        std::int32_t cy = y.Next();
        if (cx == cy) {
            if (cx == kEndOfName) return 0;
            continue;
        }
        if (folded) {
            cx = Folded(cx);
            cy = Folded(cy);
            if (cx == cy) continue;
        }
        return cx < cy ? -1 : 1;
    }
}

// Paths in one tree share long prefixes; eight bytes at a time where the byte order allows.
std::size_t SharedBytes(std::string_view a, std::string_view b) {
    const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + sizeof(std::uint64_t) <= shorter; at += sizeof(std::uint64_t)) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a.data() + at, sizeof x);
            std::memcpy(&y, b.data() + at, sizeof y);
            if (x != y) return at + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (at < shorter && a[at] == b[at]) ++at;
    return at;
}

bool IsContinuation(std::string_view s, std::size_t at) {
    return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
}

// The two names' validity as UTF-8, and where their characters start to differ when both are.
// The shared bytes are checked once: cut where neither name continues a sequence, UTF-8 before
// the cut leaves each name valid exactly when its rest is, and a shared part that is not UTF-8
// makes neither name UTF-8.
struct Split {
    bool utf8A;
    bool utf8B;
    std::size_t from;
};

Split SplitNames(std::string_view a, std::string_view b) {
    std::size_t at = SharedBytes(a, b);
    while (at > 0 && (IsContinuation(a, at) || IsContinuation(b, at))) --at;
    if (!cp932::IsValidUtf8(a.substr(0, at))) return Split{false, false, 0};
    const bool utf8A = cp932::IsValidUtf8(a.substr(at));
    const bool utf8B = cp932::IsValidUtf8(b.substr(at));
    return Split{utf8A, utf8B, utf8A && utf8B ? at : 0};
}

}  // namespace

int CompareFolderNames(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    const Split split = SplitNames(a, b);
    const Name x{a, split.utf8A};
    const Name y{b, split.utf8B};
    const std::size_t from = split.from;
    if (const int byFolded = CompareChars(x, y, from, true)) return byFolded;
    if (const int byExact = CompareChars(x, y, from, false)) return byExact;
    const int byBytes = a.compare(b);
    return byBytes < 0 ? -1 : (byBytes > 0 ? 1 : 0);
}

int CompareFolderPaths(std::string_view a, std::string_view b) {
    // One folder name at a time, each settled (folded, then exact) before the next is looked at:
    // a tie-break over the whole path would put "a/x" between "A" and "A/y", splitting the
    // subtree of A when a file system holds both A and a.
    // The folders up to the last "/" both paths share are the same folders.
    if (const std::size_t slash = a.substr(0, SharedBytes(a, b)).rfind('/');
        slash != std::string_view::npos) {
        a.remove_prefix(slash + 1);
        b.remove_prefix(slash + 1);
    }
    for (;;) {
        const std::size_t endA = a.find('/');
        const std::size_t endB = b.find('/');
        const std::string_view nameA = a.substr(0, endA);
        const std::string_view nameB = b.substr(0, endB);
        if (const int byName = CompareFolderNames(nameA, nameB)) return byName;
        // The same folder: a path that ends here comes before the folders below it.
        if (endA == std::string_view::npos || endB == std::string_view::npos) {
            return (endA == std::string_view::npos ? 0 : 1) -
                   (endB == std::string_view::npos ? 0 : 1);
        }
        a.remove_prefix(endA + 1);
        b.remove_prefix(endB + 1);
    }
}

}  // namespace piko
