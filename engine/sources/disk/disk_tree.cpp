#include "disk_tree.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "export_error.h"

namespace piko {

namespace {

using Index = FolderTree::Index;
using Operation = ExportError::Operation;

// Descriptors kept open along the path besides the top folder's: enough that an ordinary tree
// never reopens a folder, few enough to leave room below any sensible limit.
constexpr std::size_t kHeldFolders = 16;
constexpr std::uint32_t kEntriesBetweenStopChecks = 4096;

bool OutOfDescriptors(const fs::Error& error) {
    return error.number() == EMFILE || error.number() == ENFILE;
}

// An entry that is not there as a folder to read: gone since its folder was listed, a link (never
// followed below the top folder), or no folder at all.
bool NoFolderThere(const fs::Error& error) {
    return error.number() == ENOENT || error.number() == ELOOP || error.number() == ENOTDIR;
}

[[noreturn]] void Fail(Operation operation, std::string path, fs::Error cause) {
    throw ExportError(operation, std::move(path), cause);
}

[[noreturn]] void Fail(Operation operation, std::string path, int err) {
    throw ExportError(operation, std::move(path), err);
}

EntryKind KindOf(fs::ListedType type) {
    switch (type) {
        case fs::ListedType::Folder:
            return EntryKind::Folder;
        case fs::ListedType::File:
            return EntryKind::File;
        case fs::ListedType::Link:
            return EntryKind::Link;
        case fs::ListedType::Other:
            return EntryKind::Other;
        case fs::ListedType::Unknown:
            break;
    }
    return EntryKind::Unknown;
}

EntryKind KindOf(fs::Kind kind) {
    switch (kind) {
        case fs::Kind::File:
            return EntryKind::File;
        case fs::Kind::Folder:
            return EntryKind::Folder;
        case fs::Kind::Other:
            break;
    }
    return EntryKind::Other;
}

}  // namespace

// The open folders along the path of a walk, from the top folder down. Only the
// top folder and the deepest few keep their descriptors, so a chain of any depth
// needs a bounded number; a folder higher up is reopened through ".." of one below it when the
// walk comes back up to it, and checked to be the same folder.
class OpenPath {
  public:
    OpenPath(const FolderTree& tree, fs::UniqueFd root) : tree_(tree) {
        levels_.push_back(Level{FolderTree::kRoot, std::move(root)});
    }

    std::uint32_t depth() const { return static_cast<std::uint32_t>(levels_.size() - 1); }
    Index at(std::uint32_t depth) const { return levels_[depth].node; }
    Index top() const { return levels_.back().node; }

    // The descriptor of the deepest folder on the path.
    int RootFd() const { return levels_[0].fd.get(); }

    int TopFd() {
        if (!levels_.back().fd) Reopen();
        return levels_.back().fd.get();
    }

    // Opens a subfolder of the deepest folder, never through a link. Running out of descriptors
    // is an error.
    fs::Opened OpenSubfolder(Index child) {
        const int parent = TopFd();
        for (;;) {
            fs::Opened opened = fs::OpenSubfolderAt(parent, tree_.CNameOf(child), lookupOnly_);
            if (opened.fd || !OutOfDescriptors(opened.error)) return opened;
            if (!MakeRoom()) Fail(Operation::ReadSourceFolder, tree_.PathOf(child), opened.error);
        }
    }

    // Opens a subfolder of the deepest folder that the scan found, and checks that it is still
    // that folder: one replaced meanwhile (by a link, or by another folder moved to its name) is
    // never read, and ends the export.
    fs::UniqueFd OpenScanned(Index child) {
        fs::Opened opened = OpenSubfolder(child);
        if (!opened.fd) FailToReopen(child, opened.error);
        const auto entry = fs::LookAtOpen(opened.fd.get());
        if (!entry) Fail(Operation::ReadSourceFolder, tree_.PathOf(child), errno);
        if (entry->identity != tree_[child].identity) {
            Fail(Operation::SourceReplaced, tree_.PathOf(child), fs::Error());
        }
        return std::move(opened.fd);
    }

    // Opens a regular file in the deepest folder (the kernel follows a link), making room among
    // the held descriptors when there is none left.
    fs::OpenedFile OpenFile(const char* name, bool listed) {
        const int folderFd = TopFd();
        for (;;) {
            fs::OpenedFile file = fs::OpenFileAt(folderFd, name, listed);
            if (!OutOfDescriptors(file.error) || !MakeRoom()) return file;
        }
    }

    // From now on folders are only opened to open what is in them, never listed.
    void LookupOnly() { lookupOnly_ = true; }

    void Push(Index node, fs::UniqueFd fd) {
        levels_.push_back(Level{node, std::move(fd)});
        if (levels_.size() - lowestHeld_ > kHeldFolders) levels_[lowestHeld_++].fd.reset();
    }

    void Pop() {
        const bool parentHeld = levels_.size() - 1 > lowestHeld_ || levels_.size() == 2;
        if (parentHeld) {
            climb_.reset();
            climbLevels_ = 0;
        } else if (climb_) {
            ++climbLevels_;
        } else {
            // Kept until the parent is needed: a walk that goes on up reopens only the folder it
            // comes back to, not every one on its way.
            climb_ = std::move(levels_.back().fd);
            climbLevels_ = 1;
        }
        levels_.pop_back();
        lowestHeld_ = std::min(lowestHeld_, levels_.size());
    }

  private:
    struct Level {
        Index node;
        fs::UniqueFd fd;
    };

    // Closes the held descriptor highest up the path (the tree information folder's and the
    // deepest one stay); false when there is none.
    bool MakeRoom() {
        if (lowestHeld_ + 1 >= levels_.size()) return false;
        levels_[lowestHeld_++].fd.reset();
        return true;
    }

    void Reopen() {
        const Index node = top();
        fs::UniqueFd fd = Climb();
        const auto entry = fd ? fs::LookAtOpen(fd.get()) : std::nullopt;
        if (!entry || entry->identity != tree_[node].identity) fd = WalkDown();
        levels_.back().fd = std::move(fd);
        lowestHeld_ = levels_.size() - 1;
    }

    fs::UniqueFd Climb() {
        const fs::UniqueFd from = std::move(climb_);
        const std::uint32_t levels = climbLevels_;
        climbLevels_ = 0;
        if (!from) return fs::UniqueFd();
        fs::Opened opened = fs::OpenFolderAbove(from.get(), levels);
        if (OutOfDescriptors(opened.error)) {
            Fail(Operation::ReadSourceFolder, tree_.PathOf(top()), opened.error);
        }
        return std::move(opened.fd);
    }

    // The folder moved while the export ran: it is looked for again by its names from the tree
    // information folder down, and must still be the folder the scan found.
    fs::UniqueFd WalkDown() {
        fs::UniqueFd at;
        for (std::size_t d = 1; d < levels_.size(); ++d) {
            const int parent = d == 1 ? levels_[0].fd.get() : at.get();
            fs::Opened opened =
                fs::OpenSubfolderAt(parent, tree_.CNameOf(levels_[d].node), lookupOnly_);
            if (!opened.fd) FailToReopen(levels_[d].node, opened.error);
            at = std::move(opened.fd);
        }
        const auto entry = fs::LookAtOpen(at.get());
        if (!entry || entry->identity != tree_[top()].identity) {
            Fail(Operation::SourceReplaced, tree_.PathOf(top()), fs::Error());
        }
        return at;
    }

    // A folder the scan found that cannot be opened again: one whose name now holds a link or no
    // folder was replaced; any other failure is a read error.
    [[noreturn]] void FailToReopen(Index folder, const fs::Error& error) const {
        const bool replaced = error.number() == ELOOP || error.number() == ENOTDIR;
        if (replaced) Fail(Operation::SourceReplaced, tree_.PathOf(folder), fs::Error());
        Fail(Operation::ReadSourceFolder, tree_.PathOf(folder), error);
    }

    const FolderTree& tree_;
    bool lookupOnly_ = false;
    std::vector<Level> levels_;
    // Levels from here to the deepest hold their descriptors (and the first level always).
    std::size_t lowestHeld_ = 1;
    // A descriptor of a folder climbLevels_ below the deepest, which has none.
    fs::UniqueFd climb_;
    std::uint32_t climbLevels_ = 0;
};

DiskTree::DiskTree(fs::UniqueFd top, std::string topPath, std::string prefix,
                   const SourceGuard& guard, ExportRun& run)
    : tree_(std::move(topPath)), prefix_(std::move(prefix)), guard_(guard), run_(run) {
    const auto entry = fs::LookAtOpen(top.get());
    if (!entry) Fail(Operation::ReadSourceFolder, tree_.PathOf(kTop), errno);
    tree_[FolderTree::kRoot].identity = entry->identity;
    onPath_.insert(entry->identity);
    path_ = std::make_unique<OpenPath>(tree_, std::move(top));
}

DiskTree::~DiskTree() = default;

std::string DiskTree::PathOf(Node folder, std::string_view relative) const {
    std::string path = folder == kTop ? prefix_ : tree_.PathOf(folder) + "/";
    path += relative;
    return path;
}

// A folder entered for the first time is opened from the one above it, never through a link,
// and keeps the identity it had then; entered again, it must still be that folder.
bool DiskTree::Enter(Node folder) {
    if (!listing_ || tree_[folder].identity != fs::Identity{}) {
        path_->Push(folder, path_->OpenScanned(folder));
        if (listing_) onPath_.insert(tree_[folder].identity);
        return true;
    }
    fs::Opened opened = path_->OpenSubfolder(folder);
    if (!opened.fd) {
        // A folder that is there and cannot be read is left out, as the format has it, but
        // never silently.
        if (!NoFolderThere(opened.error))
            run_.NoteUnreadable(tree_.PathOf(folder), true, opened.error);
        return false;
    }
    const auto entry = fs::LookAtOpen(opened.fd.get());
    // A folder already on its own path (a bind mount can make one) would never end.
    if (!entry || onPath_.count(entry->identity) != 0) return false;
    tree_[folder].identity = entry->identity;
    onPath_.insert(entry->identity);
    path_->Push(folder, std::move(opened.fd));
    return true;
}

// Over a walk in document order every folder is entered at most once.
bool DiskTree::MoveTo(Node folder) {
    chain_.clear();
    Index at = folder;
    while (tree_[at].depth > path_->depth() || path_->at(tree_[at].depth) != at) {
        chain_.push_back(at);
        at = tree_[at].parent;
    }
    while (path_->depth() > tree_[at].depth) {
        if (listing_) onPath_.erase(tree_[path_->top()].identity);
        path_->Pop();
    }
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        if (!Enter(*it)) return false;
    }
    return true;
}

void DiskTree::List(Node folder,
                    const std::function<void(const SourceEntry& entry, Node node)>& each) {
    if (!MoveTo(folder)) return;
    run_.CheckStop();
    const int fd = path_->TopFd();
    const auto& existing = guard_.existingDestination();
    reader_.Start(fd);
    fs::ListedEntry entry;
    std::uint32_t listed = 0;
    while (reader_.Next(entry)) {
        // A folder of a great many entries is listed in one step, which a stop must not wait for.
        if (++listed % kEntriesBetweenStopChecks == 0) run_.CheckStop();
        EntryKind kind = KindOf(entry.type);
        // A file that may be the document is looked at, which refuses it.
        if (kind == EntryKind::File && existing && existing->inode == entry.inode) {
            kind = EntryKind::Unknown;
        }
        if (kind == EntryKind::File && entry.name == "Item.dat")
            tree_[folder].itemInode = entry.inode;
        Node node = kNone;
        if (kind == EntryKind::Folder || kind == EntryKind::Unknown) {
            node = tree_.AddFolder(folder, entry.name);
        }
        each(SourceEntry{entry.name, kind}, node);
    }
    if (reader_.error() != 0)
        Fail(Operation::ReadSourceFolder, tree_.PathOf(folder), reader_.error());
}

void DiskTree::ListingDone() {
    // Every folder is entered again, by its name and checked, before anything in it is read:
    // none is read through a descriptor the scan left open.
    while (path_->depth() > 0) path_->Pop();
    listing_ = false;
    onPath_.clear();
    path_->LookupOnly();
}

SourceLook DiskTree::Look(Node folder, std::string_view name) {
    SourceLook look;
    if (!MoveTo(folder)) {
        look.error = fs::Error::System(ENOENT);
        return look;
    }
    const std::string cname(name);
    const auto entry = fs::LookAt(path_->TopFd(), cname.c_str());
    if (!entry) {
        look.error = fs::Error::System(errno);
        return look;
    }
    if (entry->kind == fs::Kind::File && guard_.IsDocument(entry->identity)) {
        Fail(Operation::SourceIsDestination, PathOf(folder, name), 0);
    }
    look.found = true;
    look.kind = KindOf(entry->kind);
    return look;
}

fs::OpenedFile DiskTree::OpenBeneath(Node folder, std::string_view name) {
    fs::OpenedFile file;
    if (!beneath_ || tree_[folder].itemInode == 0) return file;
    // The path from the top folder, put together from the end; one too long for a call is left
    // to the walk, so that the cost per file stays bounded whatever the depth.
    std::string path(name);
    for (Index at = folder; at != FolderTree::kRoot; at = tree_[at].parent) {
        const std::string_view part = tree_.NameOf(at);
        if (path.size() + part.size() + 1 >= fs::kLongestPathInOneCall) return file;
        path.insert(0, 1, '/');
        path.insert(0, part);
    }
    fs::OpenedFile opened = fs::OpenFileBeneath(path_->RootFd(), path);
    if (!opened.fd) {
        const int err = opened.error.number();
        if (err == ENOSYS || err == EPERM) beneath_ = false;
        return file;
    }
    // Only the very file the listing showed: a folder swapped for another on the way (or a file
    // put in its place) has other inodes, and the walk, which checks every folder, then decides.
    const fs::Identity& identity = opened.entry.identity;
    if (identity.inode != tree_[folder].itemInode ||
        identity.device != tree_[folder].identity.device) {
        return file;
    }
    return opened;
}

SourceFile DiskTree::Open(Node folder, std::string_view relative, bool listed) {
    SourceFile file;
    if (!listing_ && listed) {
        fs::OpenedFile opened = OpenBeneath(folder, relative);
        if (opened.fd) {
            if (guard_.IsDocument(opened.entry.identity)) {
                Fail(Operation::SourceIsDestination, PathOf(folder, relative), 0);
            }
            file.size = opened.entry.size;
            file.bytes = std::make_unique<FileByteSource>(std::move(opened.fd), std::string());
            return file;
        }
    }
    if (!MoveTo(folder)) {
        file.error = fs::Error::System(ENOENT);
        return file;
    }
    const std::string name(relative);
    fs::OpenedFile opened = path_->OpenFile(name.c_str(), listed);
    if (!opened.fd) {
        file.error = opened.error;
        return file;
    }
    if (guard_.IsDocument(opened.entry.identity)) {
        Fail(Operation::SourceIsDestination, PathOf(folder, relative), 0);
    }
    file.size = opened.entry.size;
    // Named by the walker only when a read fails: the path of a deep folder is long to make.
    file.bytes = std::make_unique<FileByteSource>(std::move(opened.fd), std::string());
    return file;
}

}  // namespace piko
