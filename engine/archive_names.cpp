/*
 * Classifies and compares names by their bytes, and splits paths. Names and Keys together turn a
 * typed path into the form in which stored names are matched.
 */
#include "archive_names.h"

#include <cctype>

#include "cp932.h"

namespace piko {

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first, as the subtraction would wrap for a shorter name. Case counts:
    // "A.ZIP" does not end in ".zip".
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view LastName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsTreeFileName(std::string_view name) {
    // A bare ".pkr" has no name before the ending and is not a tree file.
    if (name.size() <= 4) return false;
    std::string suffix(name.substr(name.size() - 4));
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".pkr";
}

bool IsPikoFileName(std::string_view name) {
    return name == kItemFileName || IsTreeFileName(name) || EndsWith(name, ".pli");
}

std::span<const std::string_view> ArchiveNameEndings() {
    static constexpr std::string_view kEndings[] = {".zip", ".lzh", ".lha",  ".7z",  ".tar",
                                                    ".tgz", ".tbz", ".tbz2", ".txz", ".gz",
                                                    ".bz2", ".xz",  ".zst"};
    return kEndings;
}

bool LooksLikeArchive(std::string_view name) {
    for (const std::string_view ending : ArchiveNameEndings()) {
        if (EndsWith(name, ending)) return true;
    }
    return false;
}

std::string NameKey(std::string_view name) {
    cp932::NativeName native = cp932::FromNativeName(name);
    // A mark first, so that an exact name and the bytes of an inexact one never meet.
    std::string key(1, native.exact ? '\x01' : '\x02');
    // An inexact name keeps its own bytes, not the converted ones, where different characters may
    // all have become "?" and unlike names would match.
    key.append(native.exact ? std::string_view(native.bytes) : name);
    return key;
}

std::vector<std::string> Names(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        // "a//./b/" gives a and b. A ".." is kept as a name, so callers must deal with it
        // themselves.
        if (!name.empty() && name != ".") names.emplace_back(name);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return names;
}

std::vector<std::string> Keys(const std::vector<std::string>& names) {
    std::vector<std::string> keys;
    for (const std::string& name : names) keys.push_back(NameKey(name));
    return keys;
}

}  // namespace piko
