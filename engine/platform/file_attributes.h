// What a file keeps of the one it replaces, as `cp -a` keeps it: owner and group, extended
// attributes with the ACL, permission bits.
#pragma once

#include "file_system_write.h"

namespace piko {

// Gives the open file `to` the owner, group, extended attributes (ACLs among them) and permission
// bits of the open file `from`, whose status is `old`: owner and group first (a change of owner
// clears some bits), then the attributes (an access ACL `to` took from its folder's default ACL
// goes when `from` has none), then the bits of the old file's own mode. False when any of it
// cannot be done.
bool GiveAttributesOf(int from, const fs::Status& old, int to);

}  // namespace piko
