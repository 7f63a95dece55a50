#include "folder_order.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace piko {

namespace {

constexpr std::uint32_t kEndOfPath = 0;
constexpr std::uint32_t kSeparator = 1;
constexpr std::uint32_t kFirstCharacter = 2;
// Bytes that are not UTF-8 (names unpacked with CP932 bytes) sort after every code point.
constexpr std::uint32_t kFirstStrayByte = kFirstCharacter + 0x110000;

}  // namespace

namespace {

// Walks a path one weight at a time.
class Weights {
  public:
    Weights(std::string_view path, bool folded)
        : p_(reinterpret_cast<const uint8_t*>(path.data())),
          length_(static_cast<int32_t>(path.size())),
          folded_(folded) {}

    std::uint32_t Next() {
        if (stray_ < strayEnd_) return kFirstStrayByte + p_[stray_++];
        if (i_ >= length_) return kEndOfPath;
        const int32_t start = i_;
        UChar32 c;
        U8_NEXT(p_, i_, length_, c);
        if (c < 0) {
            stray_ = start + 1;
            strayEnd_ = i_;
            return kFirstStrayByte + p_[start];
        }
        if (c == '/') return kSeparator;
        if (folded_) c = static_cast<UChar32>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        return kFirstCharacter + static_cast<std::uint32_t>(c);
    }

  private:
    const uint8_t* p_;
    int32_t length_;
    bool folded_;
    int32_t i_ = 0;
    int32_t stray_ = 0;
    int32_t strayEnd_ = 0;
};

int CompareWeights(std::string_view a, std::string_view b, bool folded) {
    Weights x(a, folded);
    Weights y(b, folded);
    for (;;) {
        const std::uint32_t wx = x.Next();
        const std::uint32_t wy = y.Next();
        if (wx != wy) return wx < wy ? -1 : 1;
        if (wx == kEndOfPath) return 0;
    }
}

}  // namespace

int CompareFolderNames(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    if (const int byFolded = CompareWeights(a, b, true)) return byFolded;
    if (const int byExact = CompareWeights(a, b, false)) return byExact;
    const int byBytes = a.compare(b);
    return byBytes < 0 ? -1 : (byBytes > 0 ? 1 : 0);
}

int CompareFolderPaths(std::string_view a, std::string_view b) {
    // One folder name at a time, each settled (folded, then exact) before the next is looked at:
    // a tie-break over the whole path would put "a/x" between "A" and "A/y", splitting the
    // subtree of A when a file system holds both A and a.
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
