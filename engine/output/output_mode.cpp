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

// No file of that name: a document new in its folder; or a link to a file not there yet, which
// the kernel makes (empty) so that it is the file the link names that receives the document.
void OpenNew(Destination& d) {
    if (fs::IsLink(d.path)) {
        fs::Opened created = fs::OpenForWriting(d.path, true);
        if (!created.fd) Fail(d, created.error.number());
        const auto st = fs::StatusOfOpen(created.fd.get());
        if (!st) Fail(d, errno);
        if (st->kind != fs::Kind::File) Fail(d, EEXIST);
        d.file = std::move(created.fd);
        d.existing = *st;
        d.createdHere = st->size == 0;
        return;
    }
    const std::string reached = fs::PathAsReached(d.path);
    fs::Opened folder = fs::OpenFolderToWriteIn(fs::FolderOfPath(reached));
    if (!folder.fd) Fail(d, folder.error.number());
    d.folder = std::move(folder.fd);
    d.leaf = fs::LeafOfPath(reached);
}

// `path` names the destination's file itself in its folder, not a link to it or another file.
bool TryFolder(Destination& d, const std::string& path) {
    if (path.empty() || fs::IsSeparator(path.back())) return false;
    fs::Opened folder = fs::OpenFolderToWriteIn(fs::FolderOfPath(path));
    if (!folder.fd) return false;
    const auto entry = fs::LookAtEntry(folder.fd.get(), fs::LeafOfPath(path).c_str());
    if (!entry || entry->identity != d.existing->identity) return false;
    d.folder = std::move(folder.fd);
    d.leaf = fs::LeafOfPath(path);
    return true;
}

// The folder and the name of the file the descriptor reached: the destination as given, or,
// through links (/dev/stdout, /dev/fd/N), the name the kernel knows the file by. Checked against
// the file itself, so a name that has meanwhile gone to another file is never taken.
bool FindFolder(Destination& d) {
    if (TryFolder(d, fs::PathAsReached(d.path))) return true;
    const auto known = fs::PathOfOpen(d.file.get());
    return known && TryFolder(d, *known);
}

// What refuses a rename over the file that the folder's own rights do not show: a sticky folder
// of another user, a folder that only grows or never changes, a file that may not lose its name,
// a file mounted on its own; or the rename would part names that are to show one document.
bool RenameWillWork(const Destination& d) {
    const auto folder = fs::StatusOfOpen(d.folder.get());
    if (!folder) return false;
    const fs::UserId me = fs::ThisUser();
    if (folder->sticky() && me != d.existing->owner && me != folder->owner &&
        !fs::MayActOnOthersFiles()) {
        return false;
    }
    const fs::RenameFacts facts = fs::RenameFactsOf(d.folder.get(), d.file.get());
    if (facts.folderFrozen || facts.fileStaysNamed || facts.linksShareChanges) return false;
    if (facts.fileMountedOnItsOwn) return !*facts.fileMountedOnItsOwn;
    return d.existing->identity.device == folder->identity.device;
}

// The new file beside the destination; for an existing one, with its owner, group, attributes
// and permissions. None when the folder takes no new file or the new file cannot be made like
// the old one; other failures raise.
TemporaryFile CreateReplacement(const Destination& d) {
    // A replacing file is private until it has the old one's permissions; a new document takes
    // the usual ones.
    const std::uint32_t permissions = d.existing ? 0600 : 0666;
    fs::Error error;
    TemporaryFile file = TemporaryFile::Create(d.folder.get(), permissions, ReplacementName, error);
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
    if (st->kind == fs::Kind::File) d.existing = *st;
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
