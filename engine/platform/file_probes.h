// File probes: whether a file or folder is there, as the exports and the front end ask it.
// None of them changes anything on disk, and none ever fails: a question they cannot answer is a
// "no". A path names one entry, never a pattern.
//
// On Linux an entry is hidden when the last component of its path begins with "." (and is not
// "." or ".."); nothing carries a system attribute. On Windows it is hidden when the entry itself
// (a link not followed) has the hidden or the system attribute, whatever its name. A path that
// ends in "/" (or "\" on Windows) names the folder before it.
#pragma once

#include <cstdint>
#include <string>

namespace piko {

// True when the path is a file that can be opened for reading (hidden files included). A folder,
// a FIFO or a device is never opened and gives false.
bool FileExists(const std::string& path);

// True when the path names a file that is not hidden.
bool ExistsAsFile(const std::string& path);

// True when the path names a folder, or a file, that is not hidden: in spite of its name, a file
// counts too, as the formats' own probe has it (a source that is a file passes the same test as
// one that is a folder; the format decides what it must be).
bool ExistsAsFolder(const std::string& path);

// The size in bytes of an existing file; 0 when it cannot be found.
std::uint64_t FileLength(const std::string& path);

bool IsHiddenName(const std::string& path);

}  // namespace piko
