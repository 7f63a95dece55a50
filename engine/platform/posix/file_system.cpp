#include "file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace piko::fs {

namespace {

#if defined(O_PATH)
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

Opened FromResult(int fd) {
    if (fd < 0) return Opened{UniqueFd(), Error::System(errno)};
    return Opened{UniqueFd(fd), Error()};
}

// No entry has a name with a NUL byte in it; the system would see only the part before it
// (a tree line "A\0" would name the file "A").
bool NamesNothing(const std::string& path) {
    return path.empty() || path.find('\0') != std::string::npos;
}

Entry FromStat(const struct stat& st) {
    Kind kind = Kind::Other;
    if (S_ISREG(st.st_mode)) kind = Kind::File;
    if (S_ISDIR(st.st_mode)) kind = Kind::Folder;
    return Entry{kind, Identity{st.st_dev, st.st_ino}, static_cast<std::uint64_t>(st.st_size)};
}

// For a path too long for one system call: opens the folders of its parent one at a time and
// returns a descriptor of the last one, with `leaf` set to the final component. -errno on failure.
int WalkToParent(const std::string& path, std::string& leaf) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        leaf = path.substr(0, end);
        const int fd = ::open(".", kWalkFlags);
        return fd >= 0 ? fd : -errno;
    }
    leaf = path.substr(slash + 1, end - slash - 1);
    int fd = ::open(slash == 0 || path[0] == '/' ? "/" : ".", kWalkFlags);
    if (fd < 0) return -errno;
    std::size_t at = 0;
    while (at < slash) {
        const std::size_t next = std::min(path.find('/', at), slash);
        if (next > at) {
            const std::string part = path.substr(at, next - at);
            const int child = ::openat(fd, part.c_str(), kWalkFlags);
            const int err = errno;
            ::close(fd);
            if (child < 0) return -err;
            fd = child;
        }
        at = next + 1;
    }
    return fd;
}

// The call's result, with errno set when it is negative (also when the walk fails).
template <typename AtCall>
int ViaParent(const std::string& path, AtCall call) {
    std::string leaf;
    const int parent = WalkToParent(path, leaf);
    if (parent < 0) {
        errno = -parent;
        return -1;
    }
    const int result = call(parent, leaf.c_str());
    const int err = errno;
    ::close(parent);
    errno = err;
    return result;
}

}  // namespace

std::optional<Entry> Look(const std::string& path) {
    if (NamesNothing(path)) return std::nullopt;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return FromStat(st);
    if (errno != ENAMETOOLONG) return std::nullopt;
    if (ViaParent(path, [&](int at, const char* leaf) { return ::fstatat(at, leaf, &st, 0); }) != 0)
        return std::nullopt;
    return FromStat(st);
}

std::optional<Entry> LookAt(int folderFd, const char* name) {
    struct stat st;
    if (::fstatat(folderFd, name, &st, 0) != 0) return std::nullopt;
    return FromStat(st);
}

Opened OpenFolder(const std::string& path) {
    if (NamesNothing(path)) return Opened{UniqueFd(), Error::System(ENOENT)};
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENAMETOOLONG) {
        fd = ViaParent(path, [&](int at, const char* leaf) { return ::openat(at, leaf, flags); });
    }
    if (fd < 0) return Opened{UniqueFd(), Error::System(errno)};
    return Opened{UniqueFd(fd), Error()};
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// The reason an entry that is no regular file is not read.
Error NotAFileError(Kind kind) {
    return kind == Kind::Folder ? Error::System(EISDIR) : Error::NotRegularFile();
}

// What an open descriptor says of its file; a descriptor that turned out not to be on a regular
// file (it changed between the look and the open) is closed unread.
OpenedFile Describe(int fd) {
    OpenedFile opened;
    opened.fd.reset(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        opened.error = Error::System(errno);
        opened.fd.reset();
        return opened;
    }
    opened.entry = FromStat(st);
    if (opened.entry.kind != Kind::File) {
        opened.error = NotAFileError(opened.entry.kind);
        opened.fd.reset();
    }
    return opened;
}

}  // namespace

// Only a regular file is ever opened: opening a FIFO wakes a writer waiting on it (or blocks),
// and opening a device can act on it. O_NONBLOCK and the check after the open cover an entry that
// changes in between; on a regular file O_NONBLOCK has no effect on reading, so it stays.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

OpenedFile OpenFileAt(int folderFd, const char* name, bool knownRegular) {
    OpenedFile opened;
    if (!knownRegular) {
        const auto entry = LookAt(folderFd, name);
        if (!entry) {
            opened.error = Error::System(errno);
            return opened;
        }
        if (entry->kind != Kind::File) {
            opened.error = NotAFileError(entry->kind);
            return opened;
        }
    }
    const int fd = ::openat(folderFd, name, kFileFlags);
    if (fd < 0) {
        opened.error = Error::System(errno);
        return opened;
    }
    return Describe(fd);
}

OpenedFile OpenFile(const std::string& path) {
    OpenedFile opened;
    if (NamesNothing(path)) {
        opened.error = Error::System(ENOENT);
        return opened;
    }
    if (const auto entry = Look(path); entry && entry->kind != Kind::File) {
        opened.error = NotAFileError(entry->kind);
        return opened;
    }
    int fd = ::open(path.c_str(), kFileFlags);
    if (fd < 0 && errno == ENAMETOOLONG) {
        fd = ViaParent(path,
                       [&](int at, const char* leaf) { return ::openat(at, leaf, kFileFlags); });
    }
    if (fd < 0) {
        opened.error = Error::System(errno);
        return opened;
    }
    return Describe(fd);
}

Opened OpenFolderForLookup(const std::string& path) {
    if (NamesNothing(path)) return Opened{UniqueFd(), Error::System(ENOENT)};
    int fd = ::open(path.c_str(), kWalkFlags);
    if (fd < 0 && errno == ENAMETOOLONG) {
        fd = ViaParent(path,
                       [&](int at, const char* leaf) { return ::openat(at, leaf, kWalkFlags); });
    }
    if (fd < 0) return Opened{UniqueFd(), Error::System(errno)};
    return Opened{UniqueFd(fd), Error()};
}

namespace {
// Large enough for a few hundred names per read; a listing of 200,000 names takes about a hundred.
constexpr std::size_t kListingBlock = 32 * 1024;
}  // namespace

FolderReader::FolderReader() : buffer_(new char[kListingBlock]) {}

void FolderReader::Start(int folderFd) {
    fd_ = folderFd;
    error_ = 0;
    at_ = end_ = 0;
}

bool FolderReader::Next(ListedEntry& entry) {
    for (;;) {
        if (at_ == end_) {
            if (fd_ < 0) return false;
            const ssize_t n = ::getdents64(fd_, buffer_.get(), kListingBlock);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                error_ = n < 0 ? errno : 0;
                fd_ = -1;
                return false;
            }
            at_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer_.get() + at_);
        at_ += d->d_reclen;
        const std::string_view name(d->d_name);
        if (name == "." || name == "..") continue;
        ListedType type = ListedType::Unknown;
        switch (d->d_type) {
            case DT_DIR:
                type = ListedType::Folder;
                break;
            case DT_REG:
                type = ListedType::File;
                break;
            case DT_LNK:
                type = ListedType::Link;
                break;
            case DT_UNKNOWN:
                break;
            default:
                type = ListedType::Other;
        }
        entry = ListedEntry{name, type, static_cast<ino_t>(d->d_ino)};
        return true;
    }
}

Opened OpenSubfolderAt(int parentFd, const char* name, bool lookupOnly) {
    // With O_PATH, O_NOFOLLOW alone would open a link itself; O_DIRECTORY turns it away.
    const int access = lookupOnly ? kWalkFlags : O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = ::openat(parentFd, name, access | O_NOFOLLOW);
    if (fd < 0) return Opened{UniqueFd(), Error::System(errno)};
    return Opened{UniqueFd(fd), Error()};
}

std::optional<Entry> LookAtOpen(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FromStat(st);
}

namespace {
// ".." components in one call, well inside PATH_MAX.
constexpr std::uint32_t kClimbPerCall = PATH_MAX / 4;
}  // namespace

Opened OpenFolderAbove(int folderFd, std::uint32_t levels) {
    UniqueFd at;
    std::string dots;
    while (levels > 0) {
        const std::uint32_t step = std::min(levels, kClimbPerCall);
        dots.clear();
        for (std::uint32_t i = 0; i < step; ++i) dots += i == 0 ? ".." : "/..";
        const int fd =
            ::openat(at ? at.get() : folderFd, dots.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return Opened{UniqueFd(), Error::System(errno)};
        at.reset(fd);
        levels -= step;
    }
    if (!at) return FromResult(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    return Opened{std::move(at), Error()};
}

OpenedFile OpenFileBeneath(int folderFd, const std::string& relative) {
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folderFd, relative.c_str(), &how, sizeof how);
    if (fd < 0) {
        OpenedFile opened;
        opened.error = Error::System(errno);
        return opened;
    }
    // O_NONBLOCK stays: it only kept a FIFO put in the file's place from blocking the open, and
    // it changes nothing for the reads of a regular file.
    return Describe(static_cast<int>(fd));
}

long Read(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

std::int64_t Seek(int fd, std::int64_t offset, int whence) {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

Opened Duplicate(int fd) { return FromResult(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

void Close(int fd) {
    if (fd >= 0) ::close(fd);
}

namespace {

Error FromStatus(int result) { return result == 0 ? Error() : Error::System(errno); }

// Linking an unnamed file in goes through /proc/self/fd, or needs privilege without it.
bool CanLinkUnnamed() { return ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0; }

}  // namespace

Opened OpenFolderToWriteIn(const std::string& path) {
    if (NamesNothing(path)) return Opened{UniqueFd(), Error::System(ENOENT)};
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return FromResult(fd);
    return FromResult(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

Opened CreateUnnamedAt(int folderFd, std::uint32_t permissions) {
    if (!CanLinkUnnamed()) return Opened{UniqueFd(), Error::System(EOPNOTSUPP)};
    return FromResult(
        ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(permissions)));
}

bool LacksUnnamedFiles(const Error& error) {
    const int err = error.number();
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT;
}

Opened CreateNewAt(int folderFd, const char* name, std::uint32_t permissions) {
    return FromResult(::openat(folderFd, name, O_CREAT | O_EXCL | O_RDWR | O_NOCTTY | O_CLOEXEC,
                               static_cast<mode_t>(permissions)));
}

Error LinkOpenAt(int fd, int folderFd, const char* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folderFd, name, AT_SYMLINK_FOLLOW) == 0) return Error();
    if (errno == EEXIST) return Error::System(EEXIST);
    return FromStatus(::linkat(fd, "", folderFd, name, AT_EMPTY_PATH));
}

Error RenameAt(int folderFd, const char* from, const char* to) {
    return FromStatus(::renameat(folderFd, from, folderFd, to));
}

Error RemoveAt(int folderFd, const char* name) { return FromStatus(::unlinkat(folderFd, name, 0)); }

std::optional<Entry> LookAtEntry(int folderFd, const char* name) {
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FromStat(st);
}

Error WriteAllAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error::System(n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return Error();
}

long ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

Error Sync(int fd) { return FromStatus(::fsync(fd)); }

}  // namespace piko::fs
