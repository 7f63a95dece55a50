/*
 * Opens, examines, locks, writes and resizes files through thin wrappers over Linux system calls.
 * OpenForWriting yields an owned descriptor; the functions that take a plain descriptor neither
 * own nor close it. Failures come back as an Error, an empty optional, false or a negative errno
 * value. Descriptors are opened non-blocking, so when WriteSome returns -EAGAIN, WaitWritable can
 * pause before the next try.
 */
#include "file_system_write.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace piko::fs {

namespace {

Kind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return Kind::File;
    if (S_ISDIR(mode)) return Kind::Folder;
    return Kind::Other;
}

}  // namespace

bool IsSeparator(char c) { return c == '/'; }

// "a/b" gives "a", "b" gives "." and "/b" gives "/", where a plain cut at the slash would leave an
// empty path.
std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

std::string PathAsReached(const std::string& path) { return path; }

Opened OpenForWriting(const std::string& path, bool create) {
    // O_NONBLOCK keeps the open of a FIFO without a reader from hanging, and stays in force for
    // later writes. Without O_TRUNC an existing file keeps its bytes until Truncate is called.
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return Opened{UniqueFd(), Error::System(errno)};
    return Opened{UniqueFd(fd), Error()};
}

std::optional<Status> StatusOfOpen(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    Status status;
    status.identity = Identity{st.st_dev, st.st_ino};
    status.kind = KindOf(st.st_mode);
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.links = st.st_nlink;
    status.permissions = st.st_mode & 07777;
    status.owner = st.st_uid;
    status.group = st.st_gid;
    return status;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// readlink neither ends the text with a zero nor reports a cut, so a completely filled buffer
// counts as failure. Pipes and sockets give names such as "pipe:[7]", which the test for a leading
// slash turns away.
std::optional<std::string> PathOfOpen(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(self.c_str(), path, sizeof path);
    if (n <= 0 || path[0] != '/' || static_cast<std::size_t>(n) >= sizeof path) return std::nullopt;
    return std::string(path, static_cast<std::size_t>(n));
}

RenameFacts RenameFactsOf(int folderFd, int fileFd) {
    RenameFacts facts;
    struct statx folderX;
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &folderX) == 0) {
        facts.folderFrozen =
            (folderX.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
    }
    // The mask tells whether the mount-root bit was reported at all; without it a zero bit would
    // pass for a real "no", so the default stays.
    struct statx fileX;
    if (::statx(fileFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &fileX) == 0 &&
        (fileX.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        facts.fileMountedOnItsOwn = (fileX.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    return facts;
}

bool MayActOnOthersFiles() {
    // Version 3 of the call fills two 32-bit halves, hence the array of two and the division by
    // 32; pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_FOWNER / 32].effective & (1U << (CAP_FOWNER % 32))) != 0;
}

UserId ThisUser() { return ::geteuid(); }

long WriteSome(int fd, std::string_view bytes) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<long>(n);
    // An interrupted write is reported like a full pipe, so control returns to the caller instead
    // of the write being repeated here.
    return errno == EWOULDBLOCK || errno == EINTR ? -EAGAIN : -errno;
}

long WriteSomeAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -errno;
    }
}

// The result is dropped because readiness, timeout and interruption all lead to the same next
// step: trying the write again.
void WaitWritable(int fd, int milliseconds) {
    pollfd writable{fd, POLLOUT, 0};
    ::poll(&writable, 1, milliseconds);
}

Error Reserve(int fd, std::uint64_t size) {
    // fallocate refuses a length of zero, so that case is answered first. A file system that
    // cannot reserve also counts as success, which means success does not promise the space.
    if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
        errno == EOPNOTSUPP || errno == ENOSYS) {
        return Error();
    }
    return Error::System(errno);
}

Error Truncate(int fd, std::uint64_t size) {
    for (;;) {
        if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return Error();
        if (errno != EINTR) return Error::System(errno);
    }
}

std::optional<std::uint64_t> FileSizeLimit() {
    rlimit limit{};
    // No limit and an unreadable limit look the same to the caller.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The lock belongs to the open file description, so a second open of the same file conflicts even
// within this process. One held elsewhere gives EWOULDBLOCK at once.
Error TryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Error();
        if (errno != EINTR) return Error::System(errno);
    }
}

void Unlock(int fd) { ::flock(fd, LOCK_UN); }

}  // namespace piko::fs
