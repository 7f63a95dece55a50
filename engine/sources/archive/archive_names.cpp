/*
 * Sorts archive entries by name and brings names into forms that can be compared. The raw name
 * from the library goes through SeparatedEntryName first, which settles the encoding and the
 * separators of each component, so the other functions can split on "/" alone. PathNames and
 * NameKeys then turn a path into a list of keys, which the archive pass compares one by one with
 * the keys of the inside path. The functions keep no state between calls, which matters because
 * the pass uses some of them on the reading thread as well as its own.
 */
#include "archive_names.h"

#include <cctype>

#include "cp932.h"

namespace piko {

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view LastName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // A path that ends in "/" gives an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsTreeFileName(std::string_view name) {
    // A bare ".pkr" is refused: something must stand before the ending.
    if (name.size() <= 4) return false;
    std::string suffix(name.substr(name.size() - 4));
    // The cast keeps bytes from 0x80 up from reaching tolower as negative values, which is
    // undefined.
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".pkr";
}

bool IsPikoFileName(std::string_view name) {
    // Only the tree file's ending is matched in either case; the other two must match exactly.
    return name == kItemFileName || IsTreeFileName(name) || EndsWith(name, ".pli");
}

std::span<const std::string_view> ArchiveNameEndings() {
    static constexpr std::string_view kEndings[] = {".zip", ".lzh", ".lha",  ".7z",  ".tar",
                                                    ".tgz", ".tbz", ".tbz2", ".txz", ".gz",
                                                    ".bz2", ".xz",  ".zst"};
    return kEndings;
}

bool LooksLikeArchive(std::string_view name) {
    std::string lower(LastName(name));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A tar in any compression, also one the export does not read (it then says so).
    if (lower.find(".tar.") != std::string::npos) return true;
    for (const std::string_view ending : ArchiveNameEndings()) {
        if (EndsWith(lower, ending)) return true;
    }
    for (const std::string_view ending : {".tlz", ".tzst", ".taz", ".lzma", ".z"}) {
        if (EndsWith(lower, ending)) return true;
    }
    return false;
}

std::string NameKey(std::string_view name) {
    cp932::NativeName native = cp932::FromNativeName(name);
    // A mark first, so that an exact name and the bytes of an inexact one never meet.
    std::string key(1, native.exact ? '\x01' : '\x02');
    key.append(native.exact ? std::string_view(native.bytes) : name);
    return key;
}

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Bytes that only ISO-8859-1 letters could be: no C1 control among them.
bool Latin1Letters(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // CP932 lead bytes 0x81 to 0x9F fall in this range, so a component cut after one is not
        // taken for Latin-1.
        if (b >= 0x80 && b < 0xA0) return false;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string utf8;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8.push_back(c);
        } else {
            // For example 0xE9 (é) becomes 0xC3 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | (b >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return utf8;
}

// The CP932 component that starts at `at`: up to a separator that stands between characters.
std::string Cp932Component(std::string_view name, std::size_t& at) {
    std::string component;
    while (at < name.size() && !IsSeparator(name[at])) {
        const auto b = static_cast<unsigned char>(name[at]);
        if (cp932::IsLeadByte(b) && at + 1 < name.size()) {
            const char trail = name[at + 1];
            component.push_back(name[at]);
            // No CP932 second byte is 0x2F, so a "/" here must have been a "\". The pair is
            // consumed whole, so its second byte never ends the component.
            component.push_back(trail == '/' ? '\\' : trail);
            at += 2;
        } else {
            component.push_back(name[at++]);
        }
    }
    return component;
}

}  // namespace

std::string SeparatedEntryName(std::string_view stored, bool latin1) {
    std::string name;
    name.reserve(stored.size());
    std::size_t at = 0;
    for (;;) {
        std::size_t end = at;
        while (end < stored.size() && !IsSeparator(stored[end])) ++end;
        const std::string_view naive = stored.substr(at, end - at);
        if (cp932::IsValidUtf8(naive)) {
            name.append(naive);
            at = end;
        } else if (latin1 && !cp932::ToUtf8(naive) && Latin1Letters(naive)) {
            name += Latin1ToUtf8(naive);
            at = end;
        } else {
            // Starts again from `at` and may run past `end`: for ソ (0x83 0x5C) the naive cut holds
            // only 0x83, while this takes both bytes.
            name += Cp932Component(stored, at);
        }
        if (at >= stored.size()) break;
        // A separator at the very end is kept, so "a\" becomes "a/".
        name += '/';
        ++at;
    }
    return name;
}

std::vector<std::string> PathNames(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        // "a//./b" gives "a" and "b"; ".." is kept as a name.
        if (!name.empty() && name != ".") names.emplace_back(name);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return names;
}

std::vector<std::string> NameKeys(const std::vector<std::string>& names) {
    std::vector<std::string> keys;
    for (const std::string& name : names) keys.push_back(NameKey(name));
    return keys;
}

}  // namespace piko
