#include "document_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>

#include "export_error.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr long kProcFileSystem = 0x9fa0;
constexpr int kMaxLinks = 40;

enum class Mode {
    Replace,  // a new file beside the destination, renamed into its place when complete
    InPlace,  // the folder takes no new file: the existing destination is rewritten
    Direct    // not a regular file (a terminal, a pipe, /dev/null): written as it is
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool OnProcFileSystem(const std::string& path) {
    struct statfs fs;
    return ::statfs(FolderOf(path).c_str(), &fs) == 0 && fs.f_type == kProcFileSystem;
}

// The file a destination that is a link (or a chain of links) stands for, so that the link stays
// and its target is replaced. A link of /proc (/dev/stdout leads there) names an open descriptor,
// not a file to replace: such a destination stays as given.
std::string ResolveLinks(const std::string& destination, bool& viaProc) {
    std::string path = destination;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (OnProcFileSystem(path)) {
            viaProc = true;
            return destination;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) throw ExportError(Operation::CreateDocument, destination, errno);
        target.resize(static_cast<std::size_t>(n));
        path = (target.starts_with('/') || path.find('/') == std::string::npos)
                   ? target
                   : FolderOf(path) + "/" + target;
    }
    throw ExportError(Operation::CreateDocument, destination, ELOOP);
}

// One write; a pipe or terminal that cannot take more yet is waited for. -1 with errno on failure.
ssize_t TryWrite(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

std::string TemporaryName(const std::string& leaf) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix) c = kDigits[random() % 36];
    return "." + leaf + "." + suffix + ".tmp";
}

}  // namespace

struct DocumentWriter::State {
    std::string destination;
    std::string target;  // the file that is replaced: the destination, or the file its links name
    Mode mode = Mode::Replace;
    fs::UniqueFd folder;        // the target's folder
    fs::UniqueFd fd;            // the new document
    std::string temporaryName;  // a named temporary file in the folder, when it has one
    bool unnamed = false;       // O_TMPFILE: no name until it is linked in
    std::optional<fs::Identity> existing;
    std::optional<struct stat> existingStat;
    fs::Identity own;
    std::string buffer;
    std::uint64_t folders = 0;
    std::uint64_t pages = 0;
    bool committed = false;

    [[noreturn]] void Fail(Operation operation, int err) const {
        throw ExportError(operation, destination, err);
    }

    void Look();
    void RefuseProtectedDestination() const;
    void Create();
    bool CreateUnnamed();
    void CreateNamed();
    void KeepOwnerAndPermissions() const;
    void Flush();
    void WriteAll(std::string_view bytes);
    void Put(std::string_view value);
    void LinkIntoPlace();
    void Discard();
};

void DocumentWriter::State::Look() {
    bool viaProc = false;
    target = ResolveLinks(destination, viaProc);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) Fail(Operation::CreateDocument, errno);
        if (viaProc) mode = Mode::Direct;
        return;
    }
    if (S_ISDIR(st.st_mode)) Fail(Operation::CreateDocument, EISDIR);
    if (!S_ISREG(st.st_mode) || viaProc) {
        mode = Mode::Direct;
        return;
    }
    existing = fs::Identity{st.st_dev, st.st_ino};
    existingStat = st;
}

// Replacing must never get round a file's protection: a destination that cannot be opened for
// writing (read-only, immutable) is not replaced either.
void DocumentWriter::State::RefuseProtectedDestination() const {
    if (!existing) return;
    const int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) Fail(Operation::CreateDocument, errno);
    ::close(probe);
}

bool DocumentWriter::State::CreateUnnamed() {
#if defined(O_TMPFILE)
    // Linking it in later goes through /proc/self/fd (or needs privilege without it).
    if (::access("/proc/self/fd", X_OK) != 0 && ::geteuid() != 0) return false;
    const int n = ::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (n < 0) return false;
    fd.reset(n);
    unnamed = true;
    return true;
#else
    return false;
#endif
}

void DocumentWriter::State::CreateNamed() {
    const std::string leaf = LeafOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(leaf);
        const int n = ::openat(folder.get(), name.c_str(),
                               O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666);
        if (n >= 0) {
            fd.reset(n);
            temporaryName = name;
            return;
        }
        if (errno == EEXIST) continue;
        const int err = errno;
        // A folder that takes no new file but holds a writable destination: rewriting it in
        // place is the only way left.
        if (existing && (err == EACCES || err == EPERM || err == EROFS)) {
            // Emptied only when the document starts: the readers may first refuse it.
            const int inPlace =
                ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (inPlace < 0) Fail(Operation::CreateDocument, errno);
            fd.reset(inPlace);
            mode = Mode::InPlace;
            return;
        }
        Fail(Operation::CreateDocument, err);
    }
    Fail(Operation::CreateDocument, EEXIST);
}

void DocumentWriter::State::KeepOwnerAndPermissions() const {
    if (!existingStat) return;
    // Owner and group where allowed (only root may give a file away; a member of the group may
    // keep it); then the bits, which a change of owner may have cleared.
    if (::fchown(fd.get(), existingStat->st_uid, existingStat->st_gid) != 0) {
        [[maybe_unused]] const int ignored =
            ::fchown(fd.get(), static_cast<uid_t>(-1), existingStat->st_gid);
    }
    ::fchmod(fd.get(), existingStat->st_mode & 07777);
}

void DocumentWriter::State::Create() {
    if (mode == Mode::Direct) {
        // O_NONBLOCK: a FIFO that nothing reads fails at once (ENXIO) instead of holding the
        // export for ever; a full pipe is waited for (TryWrite).
        const int n =
            ::open(destination.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
        if (n < 0) Fail(Operation::CreateDocument, errno);
        fd.reset(n);
        return;
    }
    const int folderFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) Fail(Operation::CreateDocument, errno);
    folder.reset(folderFd);
    if (!CreateUnnamed()) CreateNamed();
    if (mode == Mode::Replace) KeepOwnerAndPermissions();
}

void DocumentWriter::State::WriteAll(std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t n = TryWrite(fd.get(), rest);
        if (n < 0) Fail(Operation::AppendDocument, errno);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void DocumentWriter::State::Flush() {
    WriteAll(buffer);
    buffer.clear();
}

// A value longer than the buffer goes straight to the file behind what is buffered: a title or a
// name of any length is never held a second time.
void DocumentWriter::State::Put(std::string_view value) {
    if (value.size() < kBufferSize) {
        buffer.append(value);
        return;
    }
    Flush();
    WriteAll(value);
}

void DocumentWriter::State::LinkIntoPlace() {
    const std::string leaf = LeafOf(target);
    if (unnamed) {
        // An unnamed file is linked in under a temporary name first: linkat cannot replace.
        const std::string name = TemporaryName(leaf);
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
            ::linkat(fd.get(), "", folder.get(), name.c_str(), AT_EMPTY_PATH) != 0) {
            Fail(Operation::ReplaceDocument, errno);
        }
        temporaryName = name;
    }
    if (::renameat(folder.get(), temporaryName.c_str(), folder.get(), leaf.c_str()) != 0) {
        Fail(Operation::ReplaceDocument, errno);
    }
    temporaryName.clear();
    // The rename itself is durable only once the folder is.
    ::fsync(folder.get());
}

void DocumentWriter::State::Discard() {
    if (!temporaryName.empty() && folder) ::unlinkat(folder.get(), temporaryName.c_str(), 0);
    temporaryName.clear();
    fd.reset();
}

DocumentWriter::DocumentWriter(std::string destination) : state_(std::make_unique<State>()) {
    state_->destination = std::move(destination);
    if (state_->destination.empty() || state_->destination.find('\0') != std::string::npos) {
        state_->Fail(Operation::CreateDocument, ENOENT);
    }
    // A name ending in "/" can only be a folder.
    if (state_->destination.back() == '/') state_->Fail(Operation::CreateDocument, EISDIR);
    state_->Look();
    state_->RefuseProtectedDestination();
    state_->Create();
    struct stat st;
    if (::fstat(state_->fd.get(), &st) != 0) state_->Fail(Operation::CreateDocument, errno);
    state_->own = fs::Identity{st.st_dev, st.st_ino};
    state_->buffer.reserve(kBufferSize + 4096);
}

DocumentWriter::~DocumentWriter() {
    if (!state_->committed) state_->Discard();
}

void DocumentWriter::StartDocument() {
    if (state_->mode == Mode::InPlace && ::ftruncate(state_->fd.get(), 0) != 0) {
        state_->Fail(Operation::CreateDocument, errno);
    }
    std::string& out = state_->buffer;
    out.append(kDocumentHeader).append(kLineEnd).append(kLineEnd);
}

void DocumentWriter::AppendFolderBlock(std::int64_t level, std::string_view name) {
    std::string& out = state_->buffer;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, level).ptr;
    out.append("[Folder]\r\nLevel=").append(digits, end).append(kLineEnd);
    out.append("Name=");
    state_->Put(name);
    out.append(kLineEnd).append(kLineEnd);
    ++state_->folders;
    if (out.size() >= kBufferSize) state_->Flush();
}

void DocumentWriter::WriteItem(const PageRecord& page) {
    std::string& out = state_->buffer;
    out.append("[Item]\r\nTitle=");
    state_->Put(page.title);
    out.append(kLineEnd).append("URL=");
    state_->Put(page.address);
    out.append(kLineEnd);
    if (!page.memo.empty()) {
        out.append("Memo=\"");
        state_->Put(page.memo);
        out.append("\"\r\n");
    }
    out.append(kLineEnd);
    ++state_->pages;
    if (out.size() >= kBufferSize) state_->Flush();
}

void DocumentWriter::Commit() {
    State& s = *state_;
    s.Flush();
    if (s.mode != Mode::Direct && ::fsync(s.fd.get()) != 0)
        s.Fail(Operation::AppendDocument, errno);
    if (s.mode == Mode::Replace) s.LinkIntoPlace();
    if (::close(s.fd.release()) != 0 && errno != EINTR) s.Fail(Operation::AppendDocument, errno);
    s.committed = true;
}

bool DocumentWriter::IsDocument(const fs::Identity& identity) const {
    return identity == state_->own || (state_->existing && identity == *state_->existing);
}

const std::optional<fs::Identity>& DocumentWriter::existingDestination() const {
    return state_->existing;
}

bool DocumentWriter::writesInPlace() const { return state_->mode == Mode::InPlace; }

const std::string& DocumentWriter::destination() const { return state_->destination; }
std::uint64_t DocumentWriter::folders() const { return state_->folders; }
std::uint64_t DocumentWriter::pages() const { return state_->pages; }

}  // namespace piko
