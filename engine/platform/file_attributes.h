// What a file keeps of the one it replaces: on POSIX systems as `cp -a` keeps it (owner and group,
// extended attributes with the ACL, permission bits); on Windows as ReplaceFileW keeps it (owner,
// group and access control list, the hidden, system, archive, not-indexed and compressed
// attributes, the creation time).
#pragma once

#include "file_system_write.h"

namespace piko {

// Gives the open file `to` what it keeps of the open file `from`, whose status is `old`. POSIX:
// owner and group first (a change of owner clears some bits), then the attributes (an access
// ACL `to` took from its folder's default ACL goes when `from` has none), then the bits of the old
// file's own mode. Windows: the security descriptor as it is (the folder's inherited entries are
// the same for both), then the attributes and the creation time. False when any of it cannot be
// done, or `from` has what no new file can be given (Windows: named streams, encryption, a
// reparse point of its own, such as a cloud file's).
bool GiveAttributesOf(int from, const fs::Status& old, int to);

}  // namespace piko
