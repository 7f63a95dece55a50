#include "output_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "export_error.h"
#include "export_run.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

// While a pipe or terminal takes nothing, a stop is looked for this often.
constexpr int kStopPollMilliseconds = 50;
constexpr std::size_t kRewriteChunk = 256 * 1024;
constexpr const char* kAccessAcl = "system.posix_acl_access";

std::atomic<commit_seam::Hook> commitHook{nullptr};

void CallHook(CommitStep step) {
    if (const commit_seam::Hook hook = commitHook.load()) hook(step);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomLetters(std::size_t count) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string letters(count, '0');
    for (char& c : letters) c = kLetters[random() % 36];
    return letters;
}

// Of fixed length whatever the destination's name, so that every name the folder takes works.
std::string TemporaryName() { return ".piko2fennick-" + RandomLetters(8); }

// A kept copy is meant to be found and opened by the user.
std::string CopyName() { return "piko2fennick-" + RandomLetters(8) + ".fk"; }

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

fs::Identity IdentityOf(const struct stat& st) { return fs::Identity{st.st_dev, st.st_ino}; }

// A folder to create, link and rename in; one without the right to list it only for those.
int OpenFolderAt(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// `leaf` in the folder is the file itself, not a link to it or another file.
bool NamesFile(int folderFd, const std::string& leaf, const struct stat& file) {
    struct stat st;
    return ::fstatat(folderFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, file);
}

bool HasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective & (1U << (capability % 32))) != 0;
}

// Linking an unnamed file in goes through /proc/self/fd, or needs privilege without it.
bool CanLinkUnnamed() { return ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0; }

bool LinkUnnamed(int fd, int folderFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST) return false;
    return ::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0;
}

// An unnamed file in the folder, or minus the error number.
int CreateUnnamed(int folderFd, mode_t mode) {
    if (!CanLinkUnnamed()) return -EOPNOTSUPP;
    const int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    return fd >= 0 ? fd : -errno;
}

// A new file under a fresh name from `makeName`, or minus the error number.
template <typename MakeName>
int CreateNamed(int folderFd, mode_t mode, MakeName makeName, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = makeName();
        const int fd = ::openat(folderFd, name.c_str(),
                                O_CREAT | O_EXCL | O_RDWR | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    const int err = errno;
    name.clear();
    return -err;
}

bool FileSystemLacksUnnamed(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT;
}

// The names of a file's extended attributes; nothing when they cannot all be read.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == EOPNOTSUPP) return std::vector<std::string>{};
            return std::nullopt;
        }
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::size_t end = list.find('\0', at);
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
}

std::optional<std::string> AttributeValue(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(got));
        return value;
    }
}

// Gives `to` exactly the extended attributes of `from`, ACLs among them (an access ACL `to` took
// from its folder's default ACL goes when `from` has none). False when that cannot be done.
bool CopyAttributes(int from, int to) {
    const auto names = AttributeNames(from);
    if (!names) return false;
    if (std::find(names->begin(), names->end(), kAccessAcl) == names->end() &&
        ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
        return false;
    }
    for (const std::string& name : *names) {
        const auto value = AttributeValue(from, name);
        if (!value) return false;
        if (AttributeValue(to, name) == value) continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

// Every signal of the thread waits while one lives.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace

struct OutputFile::State {
    std::string destination;
    ExportRun* run = nullptr;
    OutputMode mode = OutputMode::Replace;
    fs::UniqueFd target;                  // the destination's file, opened for writing
    std::optional<struct stat> existing;  // the destination's file when it is a regular one
    std::optional<fs::Identity> existingIdentity;
    bool createdHere = false;  // the file a dangling link names, made by this export
    // Replace: the folder the document is put into, and its name there.
    fs::UniqueFd folder;
    std::string leaf;
    // The new document (Replace, Rewrite), with its name while it has one.
    fs::UniqueFd temporary;
    std::string temporaryName;
    // Rewrite: the temporary folder that holds the copy.
    std::string copyFolderPath;
    fs::UniqueFd copyFolder;
    bool copyKept = false;
    fs::Identity own;
    std::uint64_t written = 0;
    bool committed = false;

    [[noreturn]] void Fail(Operation operation, int err) const {
        throw ExportError(operation, destination, err);
    }
    [[noreturn]] void FailWriting(int err) const {
        if (mode == OutputMode::Rewrite)
            throw ExportError(Operation::WriteCopy, copyFolderPath, err);
        Fail(Operation::AppendDocument, err);
    }
    void CheckStop() const {
        if (run != nullptr) run->CheckStop();
    }
    int WritingFd() const { return mode == OutputMode::Direct ? target.get() : temporary.get(); }

    void Open();
    void OpenNew();
    void CreateThroughLink();
    bool FindFolder();
    bool TryFolder(const std::string& path);
    bool RenameWillWork() const;
    void Decide();
    bool CreateReplacement();
    bool GiveOldAttributes() const;
    void CreateCopy();
    void WaitWritable() const;

    void CommitReplace();
    void PutInPlace();
    void LinkUnderTemporaryName();
    bool LockDestination() const;
    void CommitRewrite();
    void NameCopy();
    void MakeRoomInDestination() const;
    void WriteOverDestination();
    [[noreturn]] void FailRewrite(bool touched, int err);
    void Discard();
};

// The kernel follows the destination's links for this user: its protections apply, and the
// descriptor then says which file was reached. Nothing is truncated here.
void OutputFile::State::Open() {
    const int fd = ::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) Fail(Operation::CreateDocument, errno);
        OpenNew();
        return;
    }
    target.reset(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) Fail(Operation::CreateDocument, errno);
    if (S_ISREG(st.st_mode)) {
        existing = st;
        existingIdentity = IdentityOf(st);
    } else {
        mode = OutputMode::Direct;
        own = IdentityOf(st);
    }
}

// No file of that name: a document new in its folder; or a link to a file not there yet, which
// the kernel makes (empty) so that it is the file the link names that receives the document.
void OutputFile::State::OpenNew() {
    struct stat st;
    if (::lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        CreateThroughLink();
        return;
    }
    const int fd = OpenFolderAt(FolderOf(destination));
    if (fd < 0) Fail(Operation::CreateDocument, errno);
    folder.reset(fd);
    leaf = LeafOf(destination);
}

void OutputFile::State::CreateThroughLink() {
    const int created =
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (created < 0) Fail(Operation::CreateDocument, errno);
    target.reset(created);
    struct stat st;
    if (::fstat(created, &st) != 0) Fail(Operation::CreateDocument, errno);
    if (!S_ISREG(st.st_mode)) Fail(Operation::CreateDocument, EEXIST);
    existing = st;
    existingIdentity = IdentityOf(st);
    createdHere = st.st_size == 0;
}

bool OutputFile::State::TryFolder(const std::string& path) {
    if (path.empty() || path.back() == '/') return false;
    fs::UniqueFd fd(OpenFolderAt(FolderOf(path)));
    if (!fd || !NamesFile(fd.get(), LeafOf(path), *existing)) return false;
    folder = std::move(fd);
    leaf = LeafOf(path);
    return true;
}

// The folder and the name of the file the descriptor reached: the destination as given, or,
// through links (/dev/stdout, /dev/fd/N), the name the kernel knows the file by. Checked against
// the file itself, so a name that has meanwhile gone to another file is never taken.
bool OutputFile::State::FindFolder() {
    if (TryFolder(destination)) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(target.get());
    char path[PATH_MAX];
    const ssize_t n = ::readlink(self.c_str(), path, sizeof path);
    return n > 0 && path[0] == '/' && static_cast<std::size_t>(n) < sizeof path &&
           TryFolder(std::string(path, static_cast<std::size_t>(n)));
}

// What refuses a rename over the file that the folder's own rights do not show: a sticky folder
// of another user, a folder that only grows or never changes, a file mounted on its own.
bool OutputFile::State::RenameWillWork() const {
    struct stat folderStat;
    if (::fstat(folder.get(), &folderStat) != 0) return false;
    const uid_t me = ::geteuid();
    if ((folderStat.st_mode & S_ISVTX) != 0 && me != existing->st_uid && me != folderStat.st_uid &&
        !HasCapability(CAP_FOWNER)) {
        return false;
    }
    struct statx folderX;
    if (::statx(folder.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &folderX) == 0 &&
        (folderX.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
        return false;
    }
    struct statx fileX;
    if (::statx(target.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &fileX) == 0 &&
        (fileX.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (fileX.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0;
    }
    return existing->st_dev == folderStat.st_dev;
}

void OutputFile::State::Decide() {
    if (mode == OutputMode::Direct) return;
    if (existing && !(FindFolder() && RenameWillWork() && CreateReplacement())) {
        mode = OutputMode::Rewrite;
        folder.reset();
        CreateCopy();
    } else if (!existing) {
        CreateReplacement();
    }
    struct stat st;
    if (::fstat(temporary.get(), &st) != 0) Fail(Operation::CreateDocument, errno);
    own = IdentityOf(st);
    // A replaced file is not written: its descriptor is one fewer that a deep scan can use.
    if (mode == OutputMode::Replace) target.reset();
}

// The new file beside the destination, with the old one's owner, group, attributes and
// permissions. False when the folder takes no new file or the new file cannot be made like the
// old one; other failures raise.
bool OutputFile::State::CreateReplacement() {
    // A replacing file is private until it has the old one's permissions; a new document takes
    // the usual ones.
    const mode_t mode = existing ? 0600 : 0666;
    int fd = CreateUnnamed(folder.get(), mode);
    if (fd < 0 && FileSystemLacksUnnamed(-fd)) {
        fd = CreateNamed(folder.get(), mode, TemporaryName, temporaryName);
    }
    if (fd < 0) {
        const int err = -fd;
        if (existing && (err == EACCES || err == EPERM || err == EROFS)) return false;
        Fail(Operation::CreateDocument, err);
    }
    temporary.reset(fd);
    if (existing && !GiveOldAttributes()) {
        Discard();
        return false;
    }
    return true;
}

// As `cp -a` keeps them: owner and group first (a change of owner clears some bits), then the
// extended attributes with the ACL, then the permission bits of the old file's own mode.
bool OutputFile::State::GiveOldAttributes() const {
    const int fd = temporary.get();
    struct stat now;
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0 &&
        (::fstat(fd, &now) != 0 || now.st_uid != existing->st_uid ||
         now.st_gid != existing->st_gid)) {
        return false;
    }
    return CopyAttributes(target.get(), fd) && ::fchmod(fd, existing->st_mode & 07777) == 0;
}

// The copy a rewritten destination is written from: private, in the temporary folder, unnamed
// until the commit needs a name to keep it by.
void OutputFile::State::CreateCopy() {
    const char* base = std::getenv("TMPDIR");
    copyFolderPath = base != nullptr && *base != '\0' ? base : "/tmp";
    const int folderFd = OpenFolderAt(copyFolderPath);
    if (folderFd < 0) throw ExportError(Operation::WriteCopy, copyFolderPath, errno);
    copyFolder.reset(folderFd);
    int fd = CreateUnnamed(folderFd, 0600);
    if (fd < 0 && FileSystemLacksUnnamed(-fd)) {
        fd = CreateNamed(folderFd, 0600, CopyName, temporaryName);
    }
    if (fd < 0) throw ExportError(Operation::WriteCopy, copyFolderPath, -fd);
    temporary.reset(fd);
}

void OutputFile::State::WaitWritable() const {
    pollfd writable{WritingFd(), POLLOUT, 0};
    ::poll(&writable, 1, kStopPollMilliseconds);
    CheckStop();
}

void OutputFile::State::CommitReplace() {
    if (::fsync(temporary.get()) != 0) Fail(Operation::AppendDocument, errno);
    CallHook(CommitStep::Placing);
    PutInPlace();
    // The rename itself is durable only once the folder is (a folder opened without the right
    // to list it cannot be synced).
    ::fsync(folder.get());
}

void OutputFile::State::PutInPlace() {
    if (temporaryName.empty()) {
        // A document new in its folder needs no temporary name at all, unless the name has been
        // taken meanwhile.
        if (!existing && LinkUnnamed(temporary.get(), folder.get(), leaf)) return;
        if (!existing && errno != EEXIST) Fail(Operation::ReplaceDocument, errno);
        LinkUnderTemporaryName();
    }
    if (::renameat(folder.get(), temporaryName.c_str(), folder.get(), leaf.c_str()) != 0) {
        Fail(Operation::ReplaceDocument, errno);
    }
    temporaryName.clear();
}

// linkat cannot replace a file: the unnamed file takes a temporary name, then is renamed.
void OutputFile::State::LinkUnderTemporaryName() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName();
        if (LinkUnnamed(temporary.get(), folder.get(), name)) {
            temporaryName = name;
            return;
        }
        if (errno != EEXIST) Fail(Operation::ReplaceDocument, errno);
    }
    Fail(Operation::ReplaceDocument, EEXIST);
}

// Two exports writing copies over one file at once would leave bytes of both: each takes the
// file's lock first, and the second waits (still answering a stop) until the first has written
// its copy. On a file system that has no locks the copy is written without one.
bool OutputFile::State::LockDestination() const {
    bool told = false;
    while (::flock(target.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!told) CallHook(CommitStep::Waiting);
        told = true;
        ::poll(nullptr, 0, kStopPollMilliseconds);
        CheckStop();
    }
    return true;
}

void OutputFile::State::CommitRewrite() {
    if (::fsync(temporary.get()) != 0) FailWriting(errno);
    NameCopy();
    CallHook(CommitStep::Placing);
    MakeRoomInDestination();
    WriteOverDestination();
    ::unlinkat(copyFolder.get(), temporaryName.c_str(), 0);
    temporaryName.clear();
}

// Before a byte of the destination changes, the copy has a name it can be kept by.
void OutputFile::State::NameCopy() {
    if (temporaryName.empty()) {
        for (int attempt = 0; attempt < 100 && temporaryName.empty(); ++attempt) {
            const std::string name = CopyName();
            if (LinkUnnamed(temporary.get(), copyFolder.get(), name)) temporaryName = name;
            if (temporaryName.empty() && errno != EEXIST) FailWriting(errno);
        }
        if (temporaryName.empty()) FailWriting(EEXIST);
    }
    if (::fsync(copyFolder.get()) != 0 && errno != EBADF) FailWriting(errno);
}

// A limit or a disk that cannot take the whole document fails here, while the old document is
// still whole.
void OutputFile::State::MakeRoomInDestination() const {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        written > limit.rlim_cur) {
        Fail(Operation::AppendDocument, EFBIG);
    }
    if (written > 0 &&
        ::fallocate(target.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(written)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        Fail(Operation::AppendDocument, errno);
    }
}

// From the copy, over the destination's bytes, then cut to the document's length. A failure
// before the first byte has changed leaves the old document; after it, the destination is
// incomplete and the copy is kept.
void OutputFile::State::WriteOverDestination() {
    std::vector<char> chunk(kRewriteChunk);
    bool touched = false;
    for (std::uint64_t at = 0; at < written;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), written - at));
        const ssize_t got = ::pread(temporary.get(), chunk.data(), want, static_cast<off_t>(at));
        if (got <= 0) FailRewrite(touched, got < 0 ? errno : EIO);
        for (ssize_t done = 0; done < got;) {
            const ssize_t n =
                ::pwrite(target.get(), chunk.data() + done, static_cast<std::size_t>(got - done),
                         static_cast<off_t>(at) + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) FailRewrite(touched, n < 0 ? errno : EIO);
            if (!touched) CallHook(CommitStep::Rewriting);
            touched = true;
            done += n;
        }
        at += static_cast<std::uint64_t>(got);
    }
    if (::ftruncate(target.get(), static_cast<off_t>(written)) != 0) FailRewrite(touched, errno);
    touched = true;
    if (::fsync(target.get()) != 0) FailRewrite(touched, errno);
}

void OutputFile::State::FailRewrite(bool touched, int err) {
    if (!touched) Fail(Operation::AppendDocument, err);
    copyKept = true;
    throw ExportError(Operation::RewriteIncomplete, destination, err,
                      copyFolderPath + "/" + temporaryName);
}

void OutputFile::State::Discard() {
    const int in = mode == OutputMode::Rewrite ? copyFolder.get() : folder.get();
    if (!temporaryName.empty() && !copyKept && in >= 0) ::unlinkat(in, temporaryName.c_str(), 0);
    temporaryName.clear();
    temporary.reset();
}

OutputFile::OutputFile(std::string destination, ExportRun* run)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.destination = std::move(destination);
    s.run = run;
    if (s.destination.empty() || s.destination.find('\0') != std::string::npos) {
        s.Fail(Operation::CreateDocument, ENOENT);
    }
    // A name ending in "/" can only be a folder.
    if (s.destination.back() == '/') s.Fail(Operation::CreateDocument, EISDIR);
    try {
        s.Open();
        s.Decide();
    } catch (...) {
        s.Discard();
        throw;
    }
}

OutputFile::~OutputFile() {
    State& s = *state_;
    if (s.committed) return;
    s.Discard();
    // The empty file made for a dangling link goes again, if it is still that file.
    struct stat st;
    if (s.createdHere && s.folder &&
        ::fstatat(s.folder.get(), s.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(st, *s.existing) && st.st_size == 0) {
        ::unlinkat(s.folder.get(), s.leaf.c_str(), 0);
    }
}

void OutputFile::Write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty()) {
        const ssize_t n = ::write(s.WritingFd(), bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            s.written += static_cast<std::uint64_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            // A pipe or terminal that takes nothing now: waited for, a stop seen meanwhile.
            s.WaitWritable();
        } else {
            s.FailWriting(errno);
        }
    }
}

void OutputFile::Commit() {
    State& s = *state_;
    CallHook(CommitStep::Starting);
    // Held until the copy has been written over the destination, or that has failed.
    const bool locked = s.mode == OutputMode::Rewrite && s.LockDestination();
    const struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::flock(fd, LOCK_UN);
        }
    } unlock{locked ? s.target.get() : -1};
    const SignalsHeld held;
    CallHook(CommitStep::Held);
    s.CheckStop();
    if (s.mode == OutputMode::Replace) s.CommitReplace();
    if (s.mode == OutputMode::Rewrite) s.CommitRewrite();
    s.committed = true;
}

OutputMode OutputFile::mode() const { return state_->mode; }

bool OutputFile::IsDocument(const fs::Identity& identity) const {
    return identity == state_->own ||
           (state_->existingIdentity && identity == *state_->existingIdentity);
}

const std::optional<fs::Identity>& OutputFile::existingDestination() const {
    return state_->existingIdentity;
}

const std::string& OutputFile::destination() const { return state_->destination; }

namespace commit_seam {
void SetHook(Hook hook) { commitHook.store(hook); }
}  // namespace commit_seam

}  // namespace piko
