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
// ".." components in one reopening call, well inside PATH_MAX.
constexpr std::uint32_t kClimbPerCall = PATH_MAX / 4;

bool OutOfDescriptors(int err) { return err == EMFILE || err == ENFILE; }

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

    // Opens a subfolder of the deepest folder, never through a link; minus the error number when
    // it cannot be opened. Running out of descriptors is an error.
    int OpenSubfolder(Index child) {
        const int parent = TopFd();
        for (;;) {
            const int fd = fs::OpenSubfolderAt(parent, tree_.CNameOf(child));
            if (fd >= 0 || !OutOfDescriptors(-fd)) return fd;
            if (!MakeRoom()) Fail(Operation::ReadSourceFolder, tree_.PathOf(child), -fd);
        }
    }

    // Opens a regular file relative to the deepest folder.
    fs::OpenedFile OpenFile(const char* relative) {
        const int parent = TopFd();
        for (;;) {
            fs::OpenedFile file = fs::OpenFileAt(parent, relative, true);
            if (!OutOfDescriptors(file.error) || !MakeRoom()) return file;
        }
    }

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
            if (fd < 0 && OutOfDescriptors(err)) {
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
            const int fd = fs::OpenSubfolderAt(parent, tree_.CNameOf(levels_[d].node));
            if (fd < 0) Fail(Operation::ReadSourceFolder, tree_.PathOf(levels_[d].node), -fd);
            at.reset(fd);
        }
        const auto entry = fs::LookAtOpen(at.get());
        if (!entry || entry->identity != tree_[top()].identity) {
            Fail(Operation::ReadSourceFolder, tree_.PathOf(top()), ENOENT);
        }
        return at;
    }

    const FolderTree& tree_;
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
        const int opened = path_.OpenSubfolder(folder);
        if (opened < 0) return;  // a link, not a folder, gone, or not ours to open
        fs::UniqueFd fd(opened);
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
        while (reader_.Next(entry)) {
            if (entry.name == kItemFileName && ItemFile(folder, fd, entry)) continue;
            if (entry.type == fs::ListedType::Folder || entry.type == fs::ListedType::Unknown) {
                tree_.AddFolder(folder, entry.name);
            }
        }
        if (reader_.error() != 0)
            Fail(Operation::ReadSourceFolder, tree_.PathOf(folder), reader_.error());
        const auto end = static_cast<Index>(tree_.size());
        tree_.SortFolders(first, end);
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
        if (!regular && entry.type != fs::ListedType::Link &&
            entry.type != fs::ListedType::Unknown) {
            return false;
        }
        const auto looked = fs::LookAt(fd, kItemFileName);
        if (!looked || looked->kind != fs::Kind::File) return false;
        if (guard_.IsDocument(looked->identity)) {
            Fail(Operation::SourceIsDestination, ItemFilePath(tree_, folder), 0);
        }
        tree_[folder].hasItem = folder != FolderTree::kRoot;
        return true;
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
// hold pages or lead to some that do.
void CollectFolders(FolderTree& tree, OpenPath& path, const SourceGuard& guard, ExportRun& run) {
    FolderScan(tree, path, guard, run).Run();
    tree.FinishScan();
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
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int fd = path.OpenSubfolder(*it);
        if (fd < 0) Fail(Operation::ReadSourceFolder, tree.PathOf(*it), -fd);
        path.Push(*it, fs::UniqueFd(fd));
    }
}

void ExportLines(LineReader& reader, DocumentSink& document, ExportRun& run) {
    while (!reader.AtEnd()) {
        if (const auto page = ParseItemLine(reader.ReadLine())) document.WriteItem(*page);
        run.LineRead();
    }
}

// One item file, opened relative to an open folder (`relative` from the deepest folder of the
// walk); a failure names the file by its whole path, which is only then put together.
void ExportItemFile(const FolderTree& tree, OpenPath& path, Index folder, const char* relative,
                    DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
    fs::OpenedFile file = path.OpenFile(relative);
    if (!file.fd) Fail(Operation::ReadSource, ItemFilePath(tree, folder), file.error);
    if (guard.IsDocument(file.entry.identity)) {
        Fail(Operation::SourceIsDestination, ItemFilePath(tree, folder), 0);
    }
    LineReader reader(std::move(file.fd), std::string());
    try {
        ExportLines(reader, document, run);
    } catch (const ExportError& error) {
        if (!error.path().empty()) throw;
        Fail(error.operation(), ItemFilePath(tree, folder), error.errorNumber());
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
    std::string relative;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const Index folder = folders[i];
        WriteNewFolder(tree, folder, document, run);
        // A folder the walk goes on into is entered; for one it does not, its item file is opened
        // from its parent, which saves opening the folder itself.
        if (tree[folder].itemBelow) {
            MoveTo(tree, path, folder, chain);
            ExportItemFile(tree, path, folder, kItemFileName, document, guard, run);
        } else {
            MoveTo(tree, path, tree[folder].parent, chain);
            relative.assign(tree.NameOf(folder)).append("/").append(kItemFileName);
            ExportItemFile(tree, path, folder, relative.c_str(), document, guard, run);
        }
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
    fs::UniqueFd root;
    if (const int fd = fs::OpenFolder(treeFolder); fd >= 0) {
        root.reset(fd);
    } else if (OutOfDescriptors(-fd)) {
        Fail(Operation::ReadSourceFolder, treeFolder, -fd);
    }
    const auto entry = root ? fs::LookAtOpen(root.get()) : std::nullopt;
    if (!entry) {
        document.StartDocument();
        run.Progress(0, 0);
        return;
    }
    tree[FolderTree::kRoot].identity = entry->identity;
    OpenPath path(tree, std::move(root));
    CollectFolders(tree, path, guard, run);

    document.StartDocument();
    WriteFolders(tree, path, document, guard, run);
}

}  // namespace piko
