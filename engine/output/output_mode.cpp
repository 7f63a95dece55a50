#include "output_mode.h"

#include <cerrno>

#include "export_error.h"
#include "file_attributes.h"
#include "file_system_write.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

[[noreturn]] void Fail(const Destination& destination, int err) {
    throw ExportError(Operation::CreateDocument, destination.path, err);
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

bool SameFile(const struct stat& a, const fs::Entry& b) {
    return a.st_dev == b.identity.device && a.st_ino == b.identity.inode;
}

// No file of that name: a document new in its folder; or a link to a file not there yet, which
// the kernel makes (empty) so that it is the file the link names that receives the document.
void OpenNew(Destination& d) {
    if (fs::IsLink(d.path)) {
        fs::Opened created = fs::OpenForWriting(d.path, true);
        if (!created.fd) Fail(d, created.error.number());
        const auto st = fs::StatusOfOpen(created.fd.get());
        if (!st) Fail(d, errno);
        if (!S_ISREG(st->st_mode)) Fail(d, EEXIST);
        d.file = std::move(created.fd);
        d.existing = *st;
        d.createdHere = st->st_size == 0;
        return;
    }
    fs::Opened folder = fs::OpenFolderToWriteIn(FolderOf(d.path));
    if (!folder.fd) Fail(d, folder.error.number());
    d.folder = std::move(folder.fd);
    d.leaf = LeafOf(d.path);
}

// `path` names the destination's file itself in its folder, not a link to it or another file.
bool TryFolder(Destination& d, const std::string& path) {
    if (path.empty() || path.back() == '/') return false;
    fs::Opened folder = fs::OpenFolderToWriteIn(FolderOf(path));
    if (!folder.fd) return false;
    const auto entry = fs::LookAtEntry(folder.fd.get(), LeafOf(path).c_str());
    if (!entry || !SameFile(*d.existing, *entry)) return false;
    d.folder = std::move(folder.fd);
    d.leaf = LeafOf(path);
    return true;
}

// The folder and the name of the file the descriptor reached: the destination as given, or,
// through links (/dev/stdout, /dev/fd/N), the name the kernel knows the file by. Checked against
// the file itself, so a name that has meanwhile gone to another file is never taken.
bool FindFolder(Destination& d) {
    if (TryFolder(d, d.path)) return true;
    const auto known = fs::PathOfOpen(d.file.get());
    return known && TryFolder(d, *known);
}

// What refuses a rename over the file that the folder's own rights do not show: a sticky folder
// of another user, a folder that only grows or never changes, a file mounted on its own.
bool RenameWillWork(const Destination& d) {
    const auto folder = fs::StatusOfOpen(d.folder.get());
    if (!folder) return false;
    const uid_t me = fs::ThisUser();
    if ((folder->st_mode & S_ISVTX) != 0 && me != d.existing->st_uid && me != folder->st_uid &&
        !fs::MayActOnOthersFiles()) {
        return false;
    }
    const fs::RenameFacts facts = fs::RenameFactsOf(d.folder.get(), d.file.get());
    if (facts.folderFrozen) return false;
    if (facts.fileMountedOnItsOwn) return !*facts.fileMountedOnItsOwn;
    return d.existing->st_dev == folder->st_dev;
}

// The new file beside the destination; for an existing one, with its owner, group, attributes
// and permissions. None when the folder takes no new file or the new file cannot be made like
// the old one; other failures raise.
TemporaryFile CreateReplacement(const Destination& d) {
    // A replacing file is private until it has the old one's permissions; a new document takes
    // the usual ones.
    const mode_t mode = d.existing ? 0600 : 0666;
    fs::Error error;
    TemporaryFile file = TemporaryFile::Create(d.folder.get(), mode, ReplacementName, error);
    if (!file) {
        const int err = error.number();
        if (d.existing && (err == EACCES || err == EPERM || err == EROFS)) return file;
        Fail(d, err);
    }
    if (d.existing && !GiveAttributesOf(d.file.get(), *d.existing, file.fd())) {
        file.Discard(d.folder.get());
    }
    return file;
}

}  // namespace

std::string ReplacementName() { return ".piko2fennick-" + RandomLetters(8); }

// The kernel follows the destination's links for this user: its protections apply, and the
// descriptor then says which file was reached. Nothing is truncated here.
Destination OpenDestination(const std::string& path) {
    Destination d;
    d.path = path;
    fs::Opened opened = fs::OpenForWriting(path, false);
    if (!opened.fd) {
        if (opened.error.number() != ENOENT) Fail(d, opened.error.number());
        OpenNew(d);
        return d;
    }
    d.file = std::move(opened.fd);
    const auto st = fs::StatusOfOpen(d.file.get());
    if (!st) Fail(d, errno);
    if (S_ISREG(st->st_mode)) d.existing = *st;
    return d;
}

Decision DecideMode(Destination& d) {
    Decision decision;
    if (d.file && !d.existing) return decision;  // a pipe, a terminal, a device: Direct
    if (!d.existing || (FindFolder(d) && RenameWillWork(d))) {
        decision.replacement = CreateReplacement(d);
    }
    decision.mode = decision.replacement ? OutputMode::Replace : OutputMode::Rewrite;
    // A rewritten destination needs no folder of its own.
    if (decision.mode == OutputMode::Rewrite) d.folder.reset();
    return decision;
}

}  // namespace piko
