#include "file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system_write.h"

namespace piko {

namespace {

fs::Error FromStatus(int result) { return result == 0 ? fs::Error() : fs::Error::System(errno); }

fs::Error ChangeOwner(int fd, fs::UserId owner, fs::GroupId group) {
    return FromStatus(::fchown(fd, owner, group));
}

fs::Error ChangeMode(int fd, std::uint32_t permissions) {
    return FromStatus(::fchmod(fd, static_cast<mode_t>(permissions)));
}

// The names of the file's extended attributes (none where the file system has none); nothing
// when they cannot all be read.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == EOPNOTSUPP) return std::vector<std::string>{};
            return std::nullopt;
        }
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::size_t end = list.find('\0', at);
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
}

std::optional<std::string> AttributeValue(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(got));
        return value;
    }
}

fs::Error SetAttribute(int fd, const std::string& name, std::string_view value) {
    return FromStatus(::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
}

// No error when the file has no such attribute.
fs::Error RemoveAttribute(int fd, const std::string& name) {
    if (::fremovexattr(fd, name.c_str()) == 0 || errno == ENODATA || errno == EOPNOTSUPP) {
        return fs::Error();
    }
    return fs::Error::System(errno);
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Gives `to` exactly the extended attributes of `from`.
bool CopyAttributes(int from, int to) {
    const auto names = AttributeNames(from);
    if (!names) return false;
    if (std::find(names->begin(), names->end(), kAccessAcl) == names->end() &&
        RemoveAttribute(to, kAccessAcl)) {
        return false;
    }
    for (const std::string& name : *names) {
        const auto value = AttributeValue(from, name);
        if (!value) return false;
        if (AttributeValue(to, name) == value) continue;
        if (SetAttribute(to, name, *value)) return false;
    }
    return true;
}

// The owner and group, or a file that has them already (a user may not give away a file, but
// then owns it and its group is the folder's or the user's own).
bool GiveOwner(const fs::Status& old, int to) {
    if (!ChangeOwner(to, old.owner, old.group)) return true;
    const auto now = fs::StatusOfOpen(to);
    return now && now->owner == old.owner && now->group == old.group;
}

}  // namespace

bool GiveAttributesOf(int from, const fs::Status& old, int to) {
    return GiveOwner(old, to) && CopyAttributes(from, to) && !ChangeMode(to, old.permissions);
}

}  // namespace piko
