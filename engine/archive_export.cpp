#include "archive_export.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "archive_error.h"
#include "archive_reader.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "cp932.h"
#include "file_system.h"
#include "folder_order.h"
#include "line_reader.h"
#include "new_piko.h"
#include "old_piko.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Problem = ArchiveError::Problem;

constexpr std::size_t kDataBlock = 256 * 1024;
constexpr std::string_view kItemFileName = "Item.dat";

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view LastName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A tree information file, as Windows names it in either case.
bool IsTreeFileName(std::string_view name) {
    if (name.size() <= 4) return false;
    std::string suffix(name.substr(name.size() - 4));
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".pkr";
}

bool IsPikoFileName(std::string_view name) {
    return name == kItemFileName || IsTreeFileName(name) || EndsWith(name, ".pli");
}

bool LooksLikeArchive(std::string_view name) {
    for (const char* ext : {".zip", ".lzh", ".lha", ".7z", ".tar", ".tgz", ".tbz", ".txz", ".gz",
                            ".bz2", ".xz", ".zst"}) {
        if (EndsWith(name, ext)) return true;
    }
    return false;
}

// The same name, typed or stored, whatever its spelling: the bytes the document would hold where
// they hold it exactly, otherwise the name's own bytes.
std::string NameKey(std::string_view name) {
    cp932::NativeName native = cp932::FromNativeName(name);
    return native.exact ? "\x01" + native.bytes : "\x02" + std::string(name);
}

std::vector<std::string> Names(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".") names.emplace_back(name);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return names;
}

std::vector<std::string> Keys(const std::vector<std::string>& names) {
    std::vector<std::string> keys;
    for (const std::string& name : names) keys.push_back(NameKey(name));
    return keys;
}

// Progress over the whole export: the archive read once, then the kept data replayed; each half
// counts as many units as the archive has bytes.
class ArchiveProgress {
  public:
    ArchiveProgress(ExportRun& run, std::uint64_t size)
        : run_(run), size_(std::max<std::uint64_t>(size, 1)) {}

    void Read(std::uint64_t consumed) { run_.Progress(std::min(consumed, size_), 2 * size_); }
    void StartWriting(std::uint64_t kept) { kept_ = kept; }
    void Written(std::uint64_t bytes) {
        replayed_ += bytes;
        const std::uint64_t share =
            kept_ == 0
                ? size_
                : static_cast<std::uint64_t>(static_cast<long double>(size_) * replayed_ / kept_);
        run_.Progress(size_ + std::min(share, size_), 2 * size_);
    }

  private:
    ExportRun& run_;
    std::uint64_t size_;
    std::uint64_t kept_ = 0;
    std::uint64_t replayed_ = 0;
};

// The one pass over the archive: every header into the tree, checked; the data of every PIKO
// file (and of the file the inside path names) into the spool; everything else passed over.
class ArchivePass {
  public:
    ArchivePass(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                const std::vector<std::string>& insideKeys, ArchiveProgress& progress)
        : reader_(reader),
          tree_(tree),
          spool_(spool),
          insideKeys_(insideKeys),
          progress_(progress),
          block_(new char[kDataBlock]) {}

    void Run() {
        ArchiveEntryInfo entry;
        while (reader_.Next(entry)) {
            Take(entry);
            progress_.Read(reader_.consumed());
        }
    }

    // An entry that looked like an archive, for the message when no tree is found.
    const std::string& nestedArchive() const { return nestedArchive_; }

  private:
    [[noreturn]] void Fail(Problem problem, const std::string& entry) {
        throw ArchiveError(problem, reader_.path(), entry);
    }

    void Take(const ArchiveEntryInfo& entry) {
        const EntryPath normal = NormalEntryPath(entry.name);
        if (!normal.safe) Fail(Problem::UnsafeName, entry.name);
        if (normal.path.empty()) return Pass();
        const bool wanted = IsPikoFileName(LastName(normal.path)) || IsInside(normal.path);
        if (entry.type == EntryType::File && nestedArchive_.empty() &&
            LooksLikeArchive(LastName(normal.path))) {
            nestedArchive_ = normal.path;
        }
        Index blocking = ArchiveTree::kNone;
        const Index node = tree_.Add(normal.path, blocking);
        if (node == ArchiveTree::kNone) {
            // An entry below a link is not followed; below a file, no file system could hold
            // both.
            if (wanted) {
                Fail(tree_[blocking].type == EntryType::Link ? Problem::Link : Problem::Duplicate,
                     tree_.PathOf(blocking));
            }
            return Pass();
        }
        ArchiveTree::Node& n = tree_[node];
        if (entry.type == EntryType::Folder) {
            if (n.listed && n.type != EntryType::Folder && n.kept) {
                Fail(Problem::Duplicate, normal.path);
            }
            n.listed = true;
            n.type = EntryType::Folder;
            return Pass();
        }
        // A second entry of a name already taken, or a file where folders are below.
        if (n.listed || !n.children.empty()) {
            if (wanted || n.kept) Fail(Problem::Duplicate, normal.path);
            return Pass();
        }
        n.listed = true;
        n.type = entry.type;
        if (!wanted) return Pass();
        if (entry.type == EntryType::Link) Fail(Problem::Link, normal.path);
        if (entry.type != EntryType::File) return Pass();
        if (entry.encrypted) Fail(Problem::Encrypted, normal.path);
        n.kept = true;
        n.data.at = spool_.size();
        Copy();
        n.data.size = spool_.size() - n.data.at;
    }

    bool IsInside(std::string_view path) const {
        if (insideKeys_.empty()) return false;
        const std::vector<std::string> names = Names(path);
        if (names.size() != insideKeys_.size()) return false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (NameKey(names[i]) != insideKeys_[i]) return false;
        }
        return true;
    }

    void Pass() {
        if (reader_.SkipCheaply()) return;
        while (reader_.Read(block_.get(), kDataBlock) > 0) progress_.Read(reader_.consumed());
    }

    void Copy() {
        for (;;) {
            const std::size_t n = reader_.Read(block_.get(), kDataBlock);
            if (n == 0) return;
            spool_.Append(block_.get(), n);
            progress_.Read(reader_.consumed());
        }
    }

    ArchiveReader& reader_;
    ArchiveTree& tree_;
    ArchiveSpool& spool_;
    const std::vector<std::string>& insideKeys_;
    ArchiveProgress& progress_;
    std::unique_ptr<char[]> block_;
    std::string nestedArchive_;
};

// --- Which tree ---

struct Choice {
    SourceKind kind;
    Index node;
};

class TreeChooser {
  public:
    TreeChooser(const ArchiveTree& tree, const std::string& archive, std::string nestedArchive)
        : tree_(tree), archive_(archive), nestedArchive_(std::move(nestedArchive)) {}

    Choice Choose(const ArchiveSource& source, std::optional<SourceKind> kind) {
        const std::vector<std::string> names = Names(source.inside);
        if (names.empty()) return ChooseBelow(StartFolder(), kind);
        const Index node = Resolve(names, source.inside);
        const ArchiveTree::Node& n = tree_[node];
        if (n.type == EntryType::Folder) {
            if (kind == SourceKind::Old) return ChooseBelow(node, kind);
            return Choice{SourceKind::New, node};
        }
        if (n.type == EntryType::Link) Fail(Problem::Link, tree_.PathOf(node));
        if (n.type != EntryType::File || !n.kept || kind == SourceKind::New) {
            Fail(Problem::NotFoundInside, source.inside);
        }
        return Choice{SourceKind::Old, node};
    }

  private:
    [[noreturn]] void Fail(Problem problem, const std::string& entry) const {
        throw ArchiveError(problem, archive_, entry);
    }

    // The node an inside path names, each name compared by NameKey.
    Index Resolve(const std::vector<std::string>& names, const std::string& inside) const {
        Index at = ArchiveTree::kRoot;
        for (const std::string& name : names) {
            if (tree_[at].type != EntryType::Folder) {
                Fail(LooksLikeArchive(tree_[at].name) ? Problem::NestedArchive
                                                      : Problem::NotFoundInside,
                     tree_.PathOf(at));
            }
            const Index exact = tree_.Child(at, name);
            if (exact != ArchiveTree::kNone) {
                at = exact;
                continue;
            }
            const std::string key = NameKey(name);
            Index found = ArchiveTree::kNone;
            for (const Index child : tree_[at].children) {
                if (NameKey(tree_[child].name) == key) {
                    found = child;
                    break;
                }
            }
            if (found == ArchiveTree::kNone) Fail(Problem::NotFoundInside, inside);
            at = found;
        }
        return at;
    }

    // The root, or its one folder when it holds nothing else.
    Index StartFolder() const {
        const auto& children = tree_[ArchiveTree::kRoot].children;
        if (children.size() == 1 && tree_[children[0]].type == EntryType::Folder) {
            return children[0];
        }
        return ArchiveTree::kRoot;
    }

    bool IsTreeFile(Index node) const {
        const ArchiveTree::Node& n = tree_[node];
        return n.type == EntryType::File && n.kept && IsTreeFileName(n.name);
    }

    bool HoldsItemFile(Index folder) const {
        const Index item = tree_.Child(folder, kItemFileName);
        return item != ArchiveTree::kNone && tree_[item].type == EntryType::File &&
               tree_[item].kept;
    }

    // Every tree file at or below `from`, in document order of their folders.
    std::vector<Index> TreeFiles(Index from) const {
        std::vector<Index> found;
        std::vector<Index> pending{from};
        while (!pending.empty()) {
            const Index at = pending.back();
            pending.pop_back();
            for (const Index child : tree_[at].children) {
                if (IsTreeFile(child)) found.push_back(child);
                if (tree_[child].type == EntryType::Folder) pending.push_back(child);
            }
        }
        return found;
    }

    // The folders above Item.dat folders at or below `from`, only the highest of each branch:
    // each is the tree information folder of the item folders below it.
    std::vector<Index> TreeFolders(Index from) const {
        std::vector<bool> above(tree_.size(), false);
        for (Index i = 1; i < tree_.size(); ++i) {
            if (tree_[i].type == EntryType::Folder && HoldsItemFile(i))
                above[tree_[i].parent] = true;
        }
        std::vector<Index> found;
        std::vector<Index> pending{from};
        while (!pending.empty()) {
            const Index at = pending.back();
            pending.pop_back();
            if (above[at]) {
                found.push_back(at);
                continue;
            }
            for (const Index child : tree_[at].children) {
                if (tree_[child].type == EntryType::Folder) pending.push_back(child);
            }
        }
        return found;
    }

    std::vector<Index> Direct(const std::vector<Index>& files, Index folder) const {
        std::vector<Index> direct;
        for (const Index file : files) {
            if (tree_[file].parent == folder) direct.push_back(file);
        }
        return direct;
    }

    Choice ChooseBelow(Index from, std::optional<SourceKind> kind) const {
        const std::vector<Index> treeFiles =
            kind == SourceKind::New ? std::vector<Index>() : TreeFiles(from);
        const std::vector<Index> here = Direct(treeFiles, from);
        if (here.size() == 1) return Choice{SourceKind::Old, here[0]};
        std::vector<Choice> candidates;
        if (!here.empty()) {
            for (const Index file : here) candidates.push_back(Choice{SourceKind::Old, file});
        } else {
            if (kind != SourceKind::Old) {
                for (const Index folder : TreeFolders(from))
                    candidates.push_back(Choice{SourceKind::New, folder});
            }
            for (const Index file : treeFiles) candidates.push_back(Choice{SourceKind::Old, file});
        }
        if (candidates.size() == 1) return candidates[0];
        if (candidates.empty()) {
            if (!nestedArchive_.empty()) Fail(Problem::NestedArchive, nestedArchive_);
            Fail(Problem::NoPikoData, std::string());
        }
        ArchiveError error(Problem::SeveralTrees, archive_, std::string());
        error.SetCandidates(Sources(candidates));
        throw error;
    }

    std::vector<std::string> Sources(const std::vector<Choice>& candidates) const {
        std::vector<std::string> paths;
        for (const Choice& choice : candidates) paths.push_back(tree_.PathOf(choice.node));
        std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            return CompareFolderPaths(a, b) < 0;
        });
        std::vector<std::string> sources;
        for (const std::string& path : paths) {
            sources.push_back(path.empty() ? archive_ : archive_ + "/" + path);
        }
        return sources;
    }

    const ArchiveTree& tree_;
    const std::string& archive_;
    std::string nestedArchive_;
};

// --- Writing ---

class ArchiveWriter {
  public:
    ArchiveWriter(const ArchiveTree& tree, const ArchiveSpool& spool, const std::string& archive,
                  DocumentSink& document, ExportRun& run, ArchiveProgress& progress)
        : tree_(tree),
          spool_(spool),
          archive_(archive),
          document_(document),
          run_(run),
          progress_(progress) {}

    void WriteNew(Index treeFolder) {
        document_.StartDocument();
        std::vector<Index> pending{treeFolder};
        std::vector<Index> folders;
        while (!pending.empty()) {
            const Index at = pending.back();
            pending.pop_back();
            if (at != treeFolder) WriteItemFolder(at, tree_[at].depth - tree_[treeFolder].depth);
            folders.clear();
            for (const Index child : tree_[at].children) {
                if (tree_[child].type == EntryType::Folder) folders.push_back(child);
            }
            // Pushed last first, so that they come off in document order.
            std::sort(folders.begin(), folders.end(), [this](Index a, Index b) {
                return CompareFolderNames(tree_[a].name, tree_[b].name) > 0;
            });
            pending.insert(pending.end(), folders.begin(), folders.end());
        }
    }

    void WriteOld(Index treeFile) {
        document_.StartDocument();
        const Index folder = tree_[treeFile].parent;
        LineReader reader(spool_.Open(tree_[treeFile].data, run_), Shown(treeFile));
        std::uint64_t consumed = 0;
        while (!reader.AtEnd()) {
            const TreeLine line = ParseTreeLine(reader.ReadLine());
            document_.AppendFolderBlock(line.level, line.name);
            const Index list = FindItemList(folder, treeFile, line.name);
            if (list != ArchiveTree::kNone) WriteItemList(list);
            progress_.Written(reader.consumed() - consumed);
            consumed = reader.consumed();
        }
    }

  private:
    std::string Shown(Index node) const { return archive_ + "/" + tree_.PathOf(node); }

    void WriteItemFolder(Index folder, std::uint32_t level) {
        const Index item = tree_.Child(folder, kItemFileName);
        if (item == ArchiveTree::kNone || tree_[item].type != EntryType::File ||
            !tree_[item].kept) {
            return;
        }
        const cp932::NativeName name = cp932::FromNativeName(tree_[folder].name);
        if (!name.exact) run_.NoteInexactFolder(Shown(folder));
        document_.AppendFolderBlock(level, name.bytes);
        LineReader reader(spool_.Open(tree_[item].data, run_), Shown(item));
        while (!reader.AtEnd()) {
            if (const auto page = ParseItemLine(reader.ReadLine())) document_.WriteItem(*page);
            run_.LineRead();
        }
        progress_.Written(tree_[item].data.size);
    }

    // The item list of a folder name of the tree file, looked up beside it under each spelling
    // in turn, as on disk; kNone when there is none. A spelling that would climb out of the tree
    // file's folder is refused, not looked up.
    Index FindItemList(Index folder, Index treeFile, std::string_view folderName) const {
        for (const std::string& spelling : ItemListNames(folderName)) {
            if (spelling.find('\0') != std::string::npos) continue;
            Index at = folder;
            bool missing = false;
            for (const std::string& name : Names(spelling + ".pli")) {
                if (name == "..") {
                    throw ArchiveError(Problem::ListOutsideTree, archive_, tree_.PathOf(treeFile),
                                       spelling);
                }
                if (missing) continue;
                at = tree_[at].type == EntryType::Folder ? tree_.Child(at, name)
                                                         : ArchiveTree::kNone;
                missing = at == ArchiveTree::kNone;
            }
            if (!missing && at != folder && tree_[at].type == EntryType::File && tree_[at].kept) {
                return at;
            }
        }
        return ArchiveTree::kNone;
    }

    void WriteItemList(Index list) {
        if (tree_[list].data.size == 0) return;
        parser_.Reset();
        LineReader reader(spool_.Open(tree_[list].data, run_), Shown(list));
        while (!reader.AtEnd()) {
            if (parser_.Feed(reader.ReadLine())) document_.WriteItem(parser_.record().page());
            run_.LineRead();
        }
        if (parser_.HasOpenRecord()) document_.WriteItem(parser_.record().page());
        progress_.Written(tree_[list].data.size);
    }

    const ArchiveTree& tree_;
    const ArchiveSpool& spool_;
    const std::string& archive_;
    DocumentSink& document_;
    ExportRun& run_;
    ArchiveProgress& progress_;
    ItemListParser parser_;
};

}  // namespace

std::optional<ArchiveSource> FindArchive(const std::string& source) {
    std::size_t end = source.size();
    while (end > 0) {
        const std::string prefix = source.substr(0, end);
        if (const auto entry = fs::Look(prefix)) {
            if (entry->kind != fs::Kind::File || !IsArchive(prefix)) return std::nullopt;
            const std::size_t rest = std::min(end + 1, source.size());
            return ArchiveSource{prefix, source.substr(rest)};
        }
        const std::size_t slash = source.rfind('/', end - 1);
        if (slash == std::string::npos) break;
        end = slash;
        while (end > 0 && source[end - 1] == '/') --end;
    }
    return std::nullopt;
}

void ExportArchiveData(const ArchiveSource& source, std::optional<SourceKind> kind,
                       DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
    fs::OpenedFile file = fs::OpenFile(source.archive);
    if (!file.fd) throw ExportError(ExportError::Operation::ReadSource, source.archive, file.error);
    if (guard.IsDocument(file.entry.identity)) {
        throw ExportError(ExportError::Operation::SourceIsDestination, guard.destination(), 0);
    }
    ArchiveProgress progress(run, file.entry.size);
    progress.Read(0);
    ArchiveTree tree;
    ArchiveSpool spool;
    std::string nested;
    {
        ArchiveReader reader(std::move(file.fd), source.archive, &run);
        const std::vector<std::string> insideKeys = Keys(Names(source.inside));
        ArchivePass pass(reader, tree, spool, insideKeys, progress);
        pass.Run();
        nested = pass.nestedArchive();
    }
    const Choice choice = TreeChooser(tree, source.archive, nested).Choose(source, kind);
    progress.StartWriting(spool.size());
    ArchiveWriter writer(tree, spool, source.archive, document, run, progress);
    if (choice.kind == SourceKind::Old) {
        writer.WriteOld(choice.node);
    } else {
        writer.WriteNew(choice.node);
    }
}

}  // namespace piko
