/*
 * The probes keep no state and turn a failed lookup or open into false or 0; the hidden-name test
 * runs only after a lookup has succeeded.
 */
#include "file_probes.h"

#include "file_system.h"

namespace piko {

bool IsHiddenName(const std::string& path) {
#if defined(_WIN32)
    // On Windows an entry is hidden by its attributes, whatever its name.
    return fs::MarkedHidden(path);
#else
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    // For "/a/.b//" end is 5, the slash found is at 2 and the name is ".b"; a path of slashes
    // alone leaves end at 0, where end - 1 would wrap around.
    const std::size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(path).substr(begin, end - begin);
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
#endif
}

bool FileExists(const std::string& path) { return static_cast<bool>(fs::OpenFile(path).fd); }

bool ExistsAsFile(const std::string& path) {
    const auto entry = fs::Look(path);
    return entry && entry->kind == fs::Kind::File && !IsHiddenName(path);
}

bool ExistsAsFolder(const std::string& path) {
    const auto entry = fs::Look(path);
    return entry && entry->kind != fs::Kind::Other && !IsHiddenName(path);
}

std::uint64_t FileLength(const std::string& path) {
    const auto entry = fs::Look(path);
    return entry ? entry->size : 0;
}

}  // namespace piko
