// Proof that a source is untouched: a snapshot of everything below a folder (or of one file),
// taken before an export and compared with one taken after it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace piko::test {

// One entry, not following links: its type and permissions, its modification time, and the bytes
// of a regular file or the target of a link.
struct EntryState {
    mode_t mode = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::string content;
    bool operator==(const EntryState&) const = default;
};
void PrintTo(const EntryState& state, std::ostream* os);

// Every entry below `path`, by its path relative to it ("." for `path` itself). Walked by
// descriptors, a folder at a time, so that trees deeper than PATH_MAX are seen too. Equal
// snapshots mean that nothing was created, removed, written or even touched.
using Snapshot = std::map<std::string, EntryState>;
Snapshot TakeSnapshot(const std::string& path);

// The same of a folder that holds the source and the document written into it: all but the
// document (named relative to the folder) and the folder's own entry, whose time changes when the
// document is made in it.
Snapshot TakeSnapshotBeside(const std::string& folder, const std::string& document);

}  // namespace piko::test
