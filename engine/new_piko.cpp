#include "new_piko.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <unordered_set>
#include <vector>

#include "cp932.h"
#include "export_error.h"
#include "file_system.h"
#include "folder_list.h"
#include "line_reader.h"

namespace piko {

namespace {

using Index = FolderTree::Index;
using Operation = ExportError::Operation;

constexpr const char* kItemFileName = "Item.dat";
constexpr std::size_t kFieldCount = 12;
// Descriptors kept open along the path besides the tree information folder's: enough that an
// ordinary tree never reopens a folder, few enough to leave room below any sensible limit.
constexpr std::size_t kHeldFolders = 16;
constexpr std::uint32_t kEntriesBetweenStopChecks = 4096;
// ".." components in one reopening call, well inside PATH_MAX.
constexpr std::uint32_t kClimbPerCall = PATH_MAX / 4;

bool OutOfDescriptors(const fs::Error& error) {
    return error.number() == EMFILE || error.number() == ENFILE;
}

// An entry that is not there as a folder to read: gone since its folder was listed, a link (never
// followed below the tree information folder), or no folder at all.
bool NoFolderThere(const fs::Error& error) {
    return error.number() == ENOENT || error.number() == ELOOP || error.number() == ENOTDIR;
}

[[noreturn]] void Fail(Operation operation, std::string path, fs::Error cause) {
    throw ExportError(operation, std::move(path), cause);
}

[[noreturn]] void Fail(Operation operation, std::string path, int err) {
    throw ExportError(operation, std::move(path), err);
}

std::string ItemFilePath(const FolderTree& tree, Index folder) {
    return tree.PathOf(folder) + "/" + kItemFileName;
}

struct IdentityHash {
    std::size_t operator()(const fs::Identity& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 31 +
                                          static_cast<std::uint64_t>(id.device));
    }
};

// The open folders along the path of a walk, from the tree information folder down. Only the
// tree information folder and the deepest few keep their descriptors, so a chain of any depth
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
    fs::OpenedFile OpenFile(const char* name) {
        const int folderFd = TopFd();
        for (;;) {
            fs::OpenedFile file = fs::OpenFileAt(folderFd, name, true);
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
        fs::UniqueFd at = std::move(climb_);
        std::uint32_t left = climbLevels_;
        climbLevels_ = 0;
        std::string dots;
        while (at && left > 0) {
            const std::uint32_t step = std::min(left, kClimbPerCall);
            dots.clear();
            for (std::uint32_t i = 0; i < step; ++i) dots += i == 0 ? ".." : "/..";
            const int fd = ::openat(at.get(), dots.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int err = errno;
            if (fd < 0 && OutOfDescriptors(fs::Error::System(err))) {
                Fail(Operation::ReadSourceFolder, tree_.PathOf(top()), err);
            }
            at.reset(fd);
            left -= step;
        }
        return at;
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

// The scan: lists every folder once, completely, before it goes into any of its subfolders,
// and visits the subfolders in document order, so that the item folders are found in that order.
class FolderScan {
  public:
    FolderScan(FolderTree& tree, OpenPath& path, const SourceGuard& guard, ExportRun& run)
        : tree_(tree), path_(path), guard_(guard), run_(run) {}

    void Run() {
        onPath_.insert(tree_[FolderTree::kRoot].identity);
        pending_.push_back(List(FolderTree::kRoot, path_.TopFd()));
        while (!pending_.empty()) {
            Range& range = pending_.back();
            if (range.next == range.end) {
                pending_.pop_back();
                if (!pending_.empty()) Leave();
                continue;
            }
            Enter(range.next++);
        }
    }

  private:
    struct Range {
        Index next;
        Index end;
    };

    void Enter(Index folder) {
        fs::Opened opened = path_.OpenSubfolder(folder);
        if (!opened.fd) {
            // A folder that is there and cannot be read is left out, as the format has it, but
            // never silently.
            if (!NoFolderThere(opened.error)) {
                run_.NoteUnreadable(tree_.PathOf(folder), true, opened.error);
            }
            return;
        }
        fs::UniqueFd fd = std::move(opened.fd);
        const auto entry = fs::LookAtOpen(fd.get());
        // A folder already on its own path (a bind mount can make one) would never end.
        if (!entry || !onPath_.insert(entry->identity).second) return;
        tree_[folder].identity = entry->identity;
        run_.CheckStop();
        const Range below = List(folder, fd.get());
        path_.Push(folder, std::move(fd));
        if (tree_[folder].hasItem) tree_.itemFolders().push_back(folder);
        pending_.push_back(below);
    }

    void Leave() {
        onPath_.erase(tree_[path_.top()].identity);
        path_.Pop();
    }

    // Reads the whole listing of an open folder: its subfolders become folders of the tree, in
    // document order, and its item file marks it.
    Range List(Index folder, int fd) {
        reader_.Start(fd);
        const auto first = static_cast<Index>(tree_.size());
        fs::ListedEntry entry;
        std::uint32_t listed = 0;
        while (reader_.Next(entry)) {
            // A folder of a great many entries is listed and sorted in one step, which a stop must
            // not wait for.
            if (++listed % kEntriesBetweenStopChecks == 0) run_.CheckStop();
            if (entry.name == kItemFileName && ItemFile(folder, fd, entry)) continue;
            if (entry.type == fs::ListedType::Folder || entry.type == fs::ListedType::Unknown) {
                tree_.AddFolder(folder, entry.name);
            }
        }
        if (reader_.error() != 0)
            Fail(Operation::ReadSourceFolder, tree_.PathOf(folder), reader_.error());
        const auto end = static_cast<Index>(tree_.size());
        tree_.SortFolders(first, end, [this] { run_.CheckStop(); });
        return Range{first, end};
    }

    // Looks at an entry named Item.dat: true when it is a regular file (or a link to one), which
    // makes the folder an item folder below the tree information folder. Such a file that is
    // the document is refused here, before anything is written.
    bool ItemFile(Index folder, int fd, const fs::ListedEntry& entry) {
        const auto& existing = guard_.existingDestination();
        const bool regular = entry.type == fs::ListedType::File;
        if (regular && !(existing && existing->inode == entry.inode)) {
            tree_[folder].hasItem = folder != FolderTree::kRoot;
            return true;
        }
        if (entry.type == fs::ListedType::Folder) return false;
        if (entry.type == fs::ListedType::Other) {
            // A FIFO, a device or a socket is never opened, and never passed over silently.
            NoteUnreadableItem(folder, fs::Error::NotRegularFile());
            return false;
        }
        const auto looked = fs::LookAt(fd, kItemFileName);
        if (!looked) {
            // A link to nothing is no item file; one that cannot be followed is, left out.
            if (errno != ENOENT) NoteUnreadableItem(folder, fs::Error::System(errno));
            return false;
        }
        if (looked->kind != fs::Kind::File) {
            if (looked->kind == fs::Kind::Other) {
                NoteUnreadableItem(folder, fs::Error::NotRegularFile());
            }
            return false;
        }
        if (guard_.IsDocument(looked->identity)) {
            Fail(Operation::SourceIsDestination, ItemFilePath(tree_, folder), 0);
        }
        tree_[folder].hasItem = folder != FolderTree::kRoot;
        return true;
    }

    void NoteUnreadableItem(Index folder, fs::Error cause) {
        if (folder != FolderTree::kRoot)
            run_.NoteUnreadable(ItemFilePath(tree_, folder), false, cause);
    }

    FolderTree& tree_;
    OpenPath& path_;
    const SourceGuard& guard_;
    ExportRun& run_;
    fs::FolderReader reader_;
    std::vector<Range> pending_;
    std::unordered_set<fs::Identity, IdentityHash> onPath_;
};

// The scan: every folder below the tree information folder into the tree, and which of them
// hold pages.
void CollectFolders(FolderTree& tree, OpenPath& path, const SourceGuard& guard, ExportRun& run) {
    FolderScan(tree, path, guard, run).Run();
}

// Takes the walk down to `folder` from wherever it stands. Over a walk in document order every
// folder is entered at most once.
void MoveTo(const FolderTree& tree, OpenPath& path, Index folder, std::vector<Index>& chain) {
    chain.clear();
    Index at = folder;
    while (tree[at].depth > path.depth() || path.at(tree[at].depth) != at) {
        chain.push_back(at);
        at = tree[at].parent;
    }
    while (path.depth() > tree[at].depth) path.Pop();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path.Push(*it, path.OpenScanned(*it));
}

void ExportLines(LineReader& reader, DocumentSink& document, ExportRun& run) {
    while (!reader.AtEnd()) {
        if (const auto page = ParseItemLine(reader.ReadLine())) document.WriteItem(*page);
        run.LineRead();
    }
}

// The item file of the deepest folder of the walk, opened from that folder's descriptor (the
// kernel follows a link named Item.dat, which counts as the file it leads to); the progress moves
// inside step `step` as it is read. A failure names the file by its whole path, which is only
// then put together.
void ExportItemFile(const FolderTree& tree, OpenPath& path, Index folder, std::uint64_t step,
                    DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
    fs::OpenedFile file = path.OpenFile(kItemFileName);
    if (!file.fd) Fail(Operation::ReadSource, ItemFilePath(tree, folder), file.error);
    if (guard.IsDocument(file.entry.identity)) {
        Fail(Operation::SourceIsDestination, ItemFilePath(tree, folder), 0);
    }
    LineReader reader(std::move(file.fd), std::string());
    reader.SetHook(&run);
    run.Toward(step, file.entry.size);
    try {
        ExportLines(reader, document, run);
    } catch (const ExportError& error) {
        if (!error.path().empty()) throw;
        Fail(error.operation(), ItemFilePath(tree, folder), error.cause());
    }
}

void WriteNewFolder(const FolderTree& tree, Index folder, DocumentSink& document, ExportRun& run) {
    const cp932::NativeName name = cp932::FromNativeName(tree.NameOf(folder));
    if (!name.exact) run.NoteInexactFolder(tree.PathOf(folder));
    document.AppendFolderBlock(tree[folder].depth, name.bytes);
}

void WriteFolders(const FolderTree& tree, OpenPath& path, DocumentSink& document,
                  const SourceGuard& guard, ExportRun& run) {
    const std::vector<Index>& folders = tree.itemFolders();
    run.Progress(0, folders.size());
    std::vector<Index> chain;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const Index folder = folders[i];
        WriteNewFolder(tree, folder, document, run);
        // The folder itself is entered and checked, and its item file opened from it: a name on
        // the way that now leads elsewhere is never followed.
        MoveTo(tree, path, folder, chain);
        ExportItemFile(tree, path, folder, i + 1, document, guard, run);
        run.Progress(i + 1, folders.size());
    }
}

}  // namespace

std::optional<PageRecord> ParseItemLine(std::string_view line) {
    if (line.empty()) return std::nullopt;
    // A TAB is never the second byte of a CP932 character, so the fields split at bytes.
    std::array<std::string_view, kFieldCount> fields{};
    std::size_t index = 0;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', begin);
        fields[index] = line.substr(begin, tab == std::string_view::npos ? tab : tab - begin);
        if (tab == std::string_view::npos || ++index == kFieldCount) break;
        begin = tab + 1;
    }
    return PageRecord{fields[0], fields[8].empty() ? fields[1] : fields[8], fields[11]};
}

void ExportNewData(const std::string& treeFolder, DocumentSink& document, const SourceGuard& guard,
                   ExportRun& run) {
    FolderTree tree(treeFolder);
    // A tree information folder that is missing, is a file or cannot be opened holds no folder;
    // running out of descriptors is the program's own failure, not the data's.
    fs::Opened root = fs::OpenFolder(treeFolder);
    if (!root.fd && OutOfDescriptors(root.error)) {
        Fail(Operation::ReadSourceFolder, treeFolder, root.error);
    }
    // One that is there but cannot be read is told, as every folder left out is.
    if (!root.fd && root.error.number() != ENOENT && root.error.number() != ENOTDIR) {
        run.NoteUnreadable(treeFolder, true, root.error);
    }
    const auto entry = root.fd ? fs::LookAtOpen(root.fd.get()) : std::nullopt;
    if (!entry) {
        document.StartDocument();
        run.Progress(0, 0);
        return;
    }
    tree[FolderTree::kRoot].identity = entry->identity;
    OpenPath path(tree, std::move(root.fd));
    CollectFolders(tree, path, guard, run);

    document.StartDocument();
    path.LookupOnly();
    WriteFolders(tree, path, document, guard, run);
}

}  // namespace piko
