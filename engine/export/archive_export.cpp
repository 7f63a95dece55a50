#include "archive_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "archive_choice.h"
#include "archive_names.h"
#include "archive_pass.h"
#include "archive_reader.h"
#include "archive_source_tree.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "export_error.h"
#include "file_system.h"
#include "new_piko.h"
#include "old_piko.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Needed = std::unordered_set<Index>;

// A document that is not written: the walk that finds the item lists an old-format tree needs.
class NoDocument final : public DocumentSink {
  public:
    void StartDocument() override {}
    void AppendFolderBlock(std::int64_t level, std::string_view name) override {
        (void)level;
        (void)name;
    }
    void WriteItem(const PageRecord& page) override { (void)page; }
};

// The archive read once more, for the deferred entries the tree needs: on a descriptor of the
// same file, so that it is the archive the first pass read.
class SecondPass {
  public:
    SecondPass(const fs::UniqueFd& file, std::string archive, ArchiveTree& tree,
               ArchiveSpool& spool, ArchiveProgress& progress, ExportRun& run)
        : file_(file),
          archive_(std::move(archive)),
          tree_(tree),
          spool_(spool),
          progress_(progress),
          run_(run) {}

    void Read(const Needed& needed) {
        if (needed.empty()) return;
        fs::Opened again = file_ ? fs::Duplicate(file_.get())
                                 : fs::Opened{fs::UniqueFd(), fs::Error::System(EBADF)};
        if (!again.fd || fs::Seek(again.fd.get(), 0, SEEK_SET) < 0) {
            throw ExportError(ExportError::Operation::ReadSource, archive_,
                              again.fd ? errno : again.error.number());
        }
        fs::UniqueFd fd = std::move(again.fd);
        progress_.ReadAgain();
        ArchiveReader reader(std::move(fd), archive_, &run_);
        ReadDeferred(reader, tree_, spool_, needed, progress_, run_);
    }

  private:
    const fs::UniqueFd& file_;
    std::string archive_;
    ArchiveTree& tree_;
    ArchiveSpool& spool_;
    ArchiveProgress& progress_;
    ExportRun& run_;
};

// The deferred Item.dat files of a new-format tree.
Needed DeferredItems(const ArchiveTree& tree, Index top) {
    Needed needed;
    std::vector<Index> folders{top};
    while (!folders.empty()) {
        const Index folder = folders.back();
        folders.pop_back();
        for (const Index child : tree[folder].children) {
            const ArchiveTree::Node& n = tree[child];
            if (n.type == EntryType::Folder) {
                folders.push_back(child);
            } else if (n.deferred && n.name == kItemFileName) {
                needed.insert(child);
            }
        }
    }
    return needed;
}

bool AnyDeferred(const ArchiveTree& tree) {
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (tree[static_cast<Index>(i)].deferred) return true;
    }
    return false;
}

// The tree file of an old-format tree, opened from the spool.
SourceFile OpenTreeFile(ArchiveSourceTree& source, const std::string& name) {
    SourceFile file = source.Open(SourceTree::kTop, name, true);
    if (!file.bytes) {
        throw ExportError(ExportError::Operation::ReadSource, source.PathOf(SourceTree::kTop, name),
                          file.error);
    }
    return file;
}

// Reads what the chosen tree needs and the first pass deferred. An old-format tree's item lists
// are known from its tree file: its walk is made once without a document, to find them.
void ReadDeferredOfTree(ArchiveTree& tree, ArchiveSpool& spool, const std::string& archive,
                        const TreeChoice& choice, SecondPass& again, ExportRun& run,
                        ArchiveProgress& progress) {
    if (choice.kind == SourceKind::New) return again.Read(DeferredItems(tree, choice.node));
    if (tree[choice.node].deferred) again.Read(Needed{choice.node});
    if (!AnyDeferred(tree)) return;
    const std::string& name = tree[choice.node].name;
    ArchiveSourceTree source(tree, spool, archive, tree[choice.node].parent, run, progress);
    source.WalkingTree();
    SourceFile file = OpenTreeFile(source, name);
    Needed lists;
    source.CollectDeferred(&lists);
    NoDocument nothing;
    WalkOldTree(source, std::move(file), source.PathOf(SourceTree::kTop, name), nothing, run);
    source.CollectDeferred(nullptr);
    again.Read(lists);
}

// The chosen tree, walked from the spool by the walkers of the export from disk.
void WriteChosenTree(const ArchiveTree& tree, const ArchiveSpool& spool, const std::string& archive,
                     const TreeChoice& choice, DocumentSink& document, ExportRun& run,
                     ArchiveProgress& progress) {
    if (choice.kind == SourceKind::New) {
        ArchiveSourceTree source(tree, spool, archive, choice.node, run, progress);
        source.WalkingTree();
        WalkNewTree(source, document, run);
        return;
    }
    const std::string& name = tree[choice.node].name;
    ArchiveSourceTree source(tree, spool, archive, tree[choice.node].parent, run, progress);
    source.WalkingTree();
    SourceFile file = OpenTreeFile(source, name);
    WalkOldTree(source, std::move(file), source.PathOf(SourceTree::kTop, name), document, run);
}

}  // namespace

std::optional<ArchiveSource> FindArchive(const std::string& source) {
    std::size_t end = source.size();
    while (end > 0) {
        const std::string prefix = source.substr(0, end);
        if (const auto entry = fs::Look(prefix)) {
            if (entry->kind != fs::Kind::File || !IsArchive(prefix)) return std::nullopt;
            const std::size_t rest = std::min(end + 1, source.size());
            std::string inside = source.substr(rest);
            // Inside the archive "/" separates names on every system.
            std::replace_if(inside.begin(), inside.end(), fs::IsPathSeparator, '/');
            return ArchiveSource{prefix, std::move(inside)};
        }
        while (end > 0 && !fs::IsPathSeparator(source[end - 1])) --end;
        if (end == 0) break;
        while (end > 0 && fs::IsPathSeparator(source[end - 1])) --end;
    }
    return std::nullopt;
}

void RefuseFalseArchive(const std::string& source) {
    const auto entry = fs::Look(source);
    if (!entry || entry->kind != fs::Kind::File || !LooksLikeArchive(LastName(source))) return;
    fs::OpenedFile file = fs::OpenFile(source);
    if (!file.fd) return;  // told as the file it is
    // The library says what it finds: no archive, a piece of a split one, a damaged one.
    ArchiveReader reader(std::move(file.fd), source, nullptr);
    throw ExportError::InArchive(ExportError::Operation::NotAnArchive, source, std::string());
}

void ExportArchiveData(const ArchiveSource& source, std::optional<SourceKind> kind,
                       DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
    fs::OpenedFile file = fs::OpenFile(source.archive);
    if (!file.fd) throw ExportError(ExportError::Operation::ReadSource, source.archive, file.error);
    if (guard.IsDocument(file.entry.identity)) {
        throw ExportError(ExportError::Operation::SourceIsDestination, source.archive, 0);
    }
    ArchiveProgress progress(run, file.entry.size);
    progress.Read(0);
    ArchiveTree tree;
    ArchiveSpool spool;
    std::string nested;
    // The same file, for a second pass.
    const fs::UniqueFd same = fs::Duplicate(file.fd.get()).fd;
    {
        ArchiveReader reader(std::move(file.fd), source.archive, &run);
        nested = ReadArchive(reader, tree, spool, NameKeys(PathNames(source.inside)), kind,
                             progress, run);
    }
    const TreeChoice choice = ChooseTree(tree, spool, run, progress, source, kind, nested);
    SecondPass again(same, source.archive, tree, spool, progress, run);
    ReadDeferredOfTree(tree, spool, source.archive, choice, again, run, progress);
    WriteChosenTree(tree, spool, source.archive, choice, document, run, progress);
}

}  // namespace piko
