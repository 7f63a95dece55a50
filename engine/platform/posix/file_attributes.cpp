#include "file_attributes.h"

#include <algorithm>
#include <string>

#include "file_system_write.h"

namespace piko {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Gives `to` exactly the extended attributes of `from`.
bool CopyAttributes(int from, int to) {
    const auto names = fs::AttributeNames(from);
    if (!names) return false;
    if (std::find(names->begin(), names->end(), kAccessAcl) == names->end() &&
        fs::RemoveAttribute(to, kAccessAcl)) {
        return false;
    }
    for (const std::string& name : *names) {
        const auto value = fs::AttributeValue(from, name);
        if (!value) return false;
        if (fs::AttributeValue(to, name) == value) continue;
        if (fs::SetAttribute(to, name, *value)) return false;
    }
    return true;
}

// The owner and group, or a file that has them already (a user may not give away a file, but
// then owns it and its group is the folder's or the user's own).
bool GiveOwner(const fs::Status& old, int to) {
    if (!fs::ChangeOwner(to, old.owner, old.group)) return true;
    const auto now = fs::StatusOfOpen(to);
    return now && now->owner == old.owner && now->group == old.group;
}

}  // namespace

bool GiveAttributesOf(int from, const fs::Status& old, int to) {
    return GiveOwner(old, to) && CopyAttributes(from, to) && !fs::ChangeMode(to, old.permissions);
}

}  // namespace piko
