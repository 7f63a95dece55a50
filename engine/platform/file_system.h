// The engine's one door to the file system. Everything here follows links, never blocks on a
// FIFO or a device, and reaches paths longer than the system allows in one call by walking them a
// folder at a time.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace piko::fs {

// Why the file system gave no descriptor or entry: a system error number, or an entry that is
// there but is no regular file (a FIFO, a device, a socket), which has no error number of its own
// and is never opened. No error number ever stands for the second.
class Error {
  public:
    constexpr Error() = default;
    static constexpr Error System(int number) { return Error(number, false); }
    static constexpr Error NotRegularFile() { return Error(0, true); }

    // The system's error number; 0 for NotRegularFile and for no error.
    constexpr int number() const { return number_; }
    constexpr bool notRegularFile() const { return notRegularFile_; }
    constexpr explicit operator bool() const { return number_ != 0 || notRegularFile_; }
    constexpr bool operator==(const Error&) const = default;

  private:
    constexpr Error(int number, bool notRegularFile)
        : number_(number), notRegularFile_(notRegularFile) {}
    int number_ = 0;
    bool notRegularFile_ = false;
};

// What tells one file from another: the device (volume) and the file's number on it.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
};

enum class Kind {
    File,    // a regular file, or a link to one
    Folder,  // a folder, or a link to one
    Other    // FIFOs, devices, sockets: neither files nor folders for this program
};

struct Entry {
    Kind kind;
    Identity identity;
    std::uint64_t size;
};

// Owns one open descriptor and closes it.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A descriptor, or why there is none.
struct Opened {
    UniqueFd fd;
    Error error;
};

// A regular file opened for reading, with what its descriptor says of it; or why it was not.
struct OpenedFile {
    UniqueFd fd;
    Error error;
    Entry entry{};
};

// The longest name or relative path, in bytes, that one call relative to an open folder takes: a
// longer one names nothing that can be reached so. On Windows the system's limit is in UTF-16
// units, of which a UTF-8 name has at most as many as it has bytes.
#if defined(_WIN32)
inline constexpr std::size_t kLongestPathInOneCall = 32767;
#else
inline constexpr std::size_t kLongestPathInOneCall = PATH_MAX;
#endif

// Whether the character separates the names of a path: "/", and on Windows "\" too.
constexpr bool IsPathSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Opens a regular file for reading relative to an open folder, following links. FIFOs, devices and
// sockets are never opened: the entry is looked at first, unless the caller already knows it for a
// regular file (a listing said so), and the descriptor is checked again after the open.
OpenedFile OpenFileAt(int folderFd, const char* name, bool knownRegular = false);

// The same for a path (walked a folder at a time when it is too long for one call).
OpenedFile OpenFile(const std::string& path);

// Opens a folder only to open what is in it (search right suffices, no listing).
Opened OpenFolderForLookup(const std::string& path);

// The entry a path names, or nothing when there is none or it cannot be reached (errno then says
// why).
std::optional<Entry> Look(const std::string& path);
std::optional<Entry> LookAt(int folderFd, const char* name);

// Opens a folder for listing.
Opened OpenFolder(const std::string& path);

#if defined(_WIN32)
// Whether the entry itself (a link not followed) has the hidden or the system attribute; false
// when there is none.
bool MarkedHidden(const std::string& path);
#endif

// --- Walking a tree relative to open folders ---

// What a folder listing says of one entry, before anything is looked at.
enum class ListedType {
    Folder,
    File,
    Link,
    Other,   // FIFOs, devices, sockets
    Unknown  // the file system does not say: the entry must be looked at
};

// One entry of a folder listing; `name` is valid until the next call of FolderReader::Next.
struct ListedEntry {
    std::string_view name;
    ListedType type;
    std::uint64_t inode;  // 0 where the listing does not give it
};

// Reads whole folder listings straight from the system, through one buffer for every folder it
// is given: a scan of many folders allocates nothing per folder, and a read error is told apart
// from the end of a listing.
class FolderReader {
  public:
    FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Begins the listing of an open folder, which stays the caller's.
    void Start(int folderFd);
    // The next entry other than "." and ".."; false at the end of the listing or after a read
    // error, whose number error() then gives.
    bool Next(ListedEntry& entry);
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    // The entry's name where the system's listing holds it in another form (UTF-16 on Windows).
    std::string name_;
};

// Opens a folder relative to an open folder, never through a link: a link, or anything but a
// folder, gives ELOOP or ENOTDIR. For listing; or, with `lookupOnly`, only to open what is in it
// and to look at it (cheaper, and it needs no read right on the folder).
Opened OpenSubfolderAt(int parentFd, const char* name, bool lookupOnly = false);

// What an open descriptor is; nothing when the system cannot say (errno then says why).
std::optional<Entry> LookAtOpen(int fd);

// The folder `levels` above an open one, for listing, reached through its parents as they are
// now (one moved since it was opened has other parents).
Opened OpenFolderAbove(int folderFd, std::uint32_t levels);

// Opens the regular file at a path relative to an open folder in one call that never leaves the
// folder and passes no link. ENOSYS or EPERM where the system has no such call (the caller then
// walks the path instead); any other failure, or an entry that is no regular file, gives nothing.
OpenedFile OpenFileBeneath(int folderFd, const std::string& relative);

// --- Reading open files ---

// Up to `size` bytes from the descriptor's position (0 at the end), retried after a signal; -1
// with errno.
long Read(int fd, char* buffer, std::size_t size);
// Moves the descriptor's position (SEEK_SET, SEEK_CUR or SEEK_END, as <cstdio> names them): the
// new position, or -1 with errno.
std::int64_t Seek(int fd, std::int64_t offset, int whence);
// A second descriptor of the same open file, sharing its position.
Opened Duplicate(int fd);

void Close(int fd);

// --- Files of the program's own: made, named, written and removed relative to open folders ---

// A folder to make files in, link and rename in; one this user may not list is opened only for
// that (it cannot be synced then).
Opened OpenFolderToWriteIn(const std::string& path);

// An unnamed regular file in the folder, open for reading and writing; it vanishes with its
// descriptor unless it is linked. EOPNOTSUPP where linking it in later could not work.
Opened CreateUnnamedAt(int folderFd, std::uint32_t permissions);
// A file system that has no unnamed files gives one of these for CreateUnnamedAt.
bool LacksUnnamedFiles(const Error& error);
// A new regular file of that name (never an existing one), open for reading and writing.
Opened CreateNewAt(int folderFd, const char* name, std::uint32_t permissions);
// Gives an open file (unnamed, or named elsewhere) the name in the folder; EEXIST when the name
// is taken.
Error LinkOpenAt(int fd, int folderFd, const char* name);
Error RenameAt(int folderFd, const char* from, const char* to);
Error RemoveAt(int folderFd, const char* name);
// The entry itself (a link is not followed), or nothing.
std::optional<Entry> LookAtEntry(int folderFd, const char* name);

// Every byte of `size` at `offset`, retried after a signal; or why not.
Error WriteAllAt(int fd, const char* data, std::size_t size, std::uint64_t offset);
// Up to `size` bytes at `offset` (0 at the end), retried after a signal; -1 with errno.
long ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset);
Error Sync(int fd);

}  // namespace piko::fs
