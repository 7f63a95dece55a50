// The file-system door's writing side: what the output file asks of the system about the
// destination, its folder and the files it makes. Every call retries after a signal where the
// system asks for that, and says why it failed as an fs::Error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_system.h"

namespace piko::fs {

// The ids file systems give owners and groups (on Windows, whose owners are security ids that
// GiveAttributesOf copies itself, always 0).
using UserId = std::uint32_t;
using GroupId = std::uint32_t;

// What an open file is, as the writing side decides by it.
struct Status {
    Identity identity;
    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    std::uint64_t links = 1;        // its hard links (names)
    std::uint32_t permissions = 0;  // the mode's bits 07777, the sticky bit among them
    UserId owner = 0;
    GroupId group = 0;

    // A folder whose files only their owners (and the folder's) may remove or rename over.
    bool sticky() const { return (permissions & 01000) != 0; }
};

// Where a path divides: "/", and on Windows "\" too.
bool IsSeparator(char c);
// The folder of a path's last name ("." for a bare name) and that name.
std::string FolderOfPath(const std::string& path);
std::string LeafOfPath(const std::string& path);
// A name in a folder, as a path.
std::string InFolder(const std::string& folder, const std::string& name);
// The path as the system reaches it, to be divided into a folder and a name: on Windows
// absolute and in the long form, with the dots and spaces that end a name dropped as the system
// drops them; elsewhere the path itself.
std::string PathAsReached(const std::string& path);

// Opens a path for writing as the kernel finds it for this user (links followed), never
// blocking on a FIFO or a terminal and never truncating; `create` makes a missing file (empty).
Opened OpenForWriting(const std::string& path, bool create);
// What an open descriptor is, in full; nothing when the system cannot say.
std::optional<Status> StatusOfOpen(int fd);
// Whether the path itself (not what it leads to) is a symbolic link.
bool IsLink(const std::string& path);
// The path the kernel knows an open file by (/proc/self/fd); nothing for one without a name.
std::optional<std::string> PathOfOpen(int fd);

// What the folder's and the file's own attributes say of renaming over the file.
struct RenameFacts {
    bool folderFrozen = false;                // the folder is immutable or append-only
    std::optional<bool> fileMountedOnItsOwn;  // nothing where the system does not say
    // The file cannot lose its name to this process: no right to delete it, or (Windows) another
    // program has it open without letting it be deleted.
    bool fileStaysNamed = false;
    // Every name of the file is to show the new document (Windows, where a file of several hard
    // links is written over rather than replaced under one of them).
    bool linksShareChanges = false;
};
RenameFacts RenameFactsOf(int folderFd, int fileFd);
// Whether this process may remove other users' files from sticky folders (CAP_FOWNER).
bool MayActOnOthersFiles();
// The user whose rights the file system applies to this process.
UserId ThisUser();

// One write of what the descriptor takes now: the bytes written, or minus the error number
// (EAGAIN when a pipe or terminal takes nothing now).
long WriteSome(int fd, std::string_view bytes);
// One write at `offset`, retried after a signal: the bytes written, or minus the error number.
long WriteSomeAt(int fd, const char* data, std::size_t size, std::uint64_t offset);
// Waits until the descriptor takes bytes, at most `milliseconds`.
void WaitWritable(int fd, int milliseconds);
// Makes room for `size` bytes from the start without changing the file's length; no error where
// the file system cannot say in advance.
Error Reserve(int fd, std::uint64_t size);
Error Truncate(int fd, std::uint64_t size);
// The soft limit on the size of a file this process writes; nothing without one.
std::optional<std::uint64_t> FileSizeLimit();

// An advisory lock on the whole file, shared with every other descriptor of other opens. False
// with EWOULDBLOCK while another holds it.
Error TryLock(int fd);
void Unlock(int fd);

}  // namespace piko::fs
