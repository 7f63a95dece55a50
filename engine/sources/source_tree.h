// One seam for every source of PIKO data: a tree of folders and files, on disk or inside an
// archive, read through the same few operations. The walkers of the two formats go through it
// alone, so that the same tree gives the same document wherever it is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "file_system.h"

namespace piko {

enum class EntryKind {
    Folder,
    File,    // a regular file
    Link,    // a symbolic link, not followed by a listing
    Other,   // a FIFO, a device, a socket: never read
    Unknown  // the listing does not say: Look tells
};

// One entry of a folder's listing; `name` is valid during the call that gives it.
struct SourceEntry {
    std::string_view name;
    EntryKind kind;
};

// A file opened from a source: its bytes and size, or why there are none (ENOENT: nothing of
// that name; EISDIR or ENOTDIR: no file there; NotRegularFile: a FIFO, a device or a socket).
struct SourceFile {
    std::unique_ptr<ByteSource> bytes;
    std::uint64_t size = 0;
    fs::Error error;
};

// What a name in a folder is, links followed; `found` false with ENOENT when nothing is there.
struct SourceLook {
    bool found = false;
    EntryKind kind = EntryKind::Other;
    fs::Error error;
};

class SourceTree {
  public:
    using Node = std::uint32_t;
    // The tree's top folder: the tree information folder, or the folder of the tree file.
    static constexpr Node kTop = 0;
    static constexpr Node kNone = UINT32_MAX;

    virtual ~SourceTree() = default;

    // Lists a folder (kTop, or a folder node a listing gave), every entry in the order stored;
    // a folder entry (or one of unknown kind, which may be a folder) comes with its node. A
    // folder that cannot be listed is noted by the source and lists nothing; a loop (a folder on
    // its own path) lists nothing.
    virtual void List(Node folder,
                      const std::function<void(const SourceEntry& entry, Node node)>& each) = 0;
    // Marks the end of the listings: from now on only files are opened.
    virtual void ListingDone() {}
    // Follows a name in a folder to what it is.
    virtual SourceLook Look(Node folder, std::string_view name) = 0;
    // Opens a file below `folder`: `relative` is "/"-separated, ".." the folder above. `listed`
    // says a listing showed it as a regular file.
    virtual SourceFile Open(Node folder, std::string_view relative, bool listed = false) = 0;

    // A folder node's own name, as stored.
    virtual std::string_view NameOf(Node folder) const = 0;
    // The path of a folder, and of a name below it, for messages and the summary.
    virtual std::string PathOf(Node folder) const = 0;
    virtual std::string PathOf(Node folder, std::string_view relative) const = 0;

    // Step progress of the walk: `done` of `total` steps, and a file of `size` bytes read toward
    // step `next` (its reading moves the progress inside the step where the source can tell).
    virtual void Steps(std::uint64_t done, std::uint64_t total) = 0;
    virtual void BeginFileOfStep(std::uint64_t next, std::uint64_t size) = 0;
};

// True when a name is hidden by the rule of the disk: it begins with ".".
inline bool IsHiddenEntryName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

}  // namespace piko
