/*
 * Answers the export's questions about folders and files out of a tree of names already in memory,
 * and hands out file data from the spool. A node of this source is an index into that tree, except
 * that the top node stands for the folder given at construction, so calls first translate their
 * node through Index. Missing names come back as errors in the result, while a link that is looked
 * up or opened is thrown. The tree, spool, run and progress are held by reference and must outlive
 * this object.
 */
#include "archive_source_tree.h"

#include <cerrno>

#include "archive_names.h"
#include "export_error.h"

namespace piko {

namespace {

EntryKind KindOf(EntryType type) {
    switch (type) {
        case EntryType::Folder:
            return EntryKind::Folder;
        case EntryType::File:
            return EntryKind::File;
        case EntryType::Link:
            return EntryKind::Link;
        case EntryType::Other:
            break;
    }
    return EntryKind::Other;
}

}  // namespace

ArchiveSourceTree::ArchiveSourceTree(const ArchiveTree& tree, const ArchiveSpool& spool,
                                     std::string archive, ArchiveTree::Index top, ExportRun& run,
                                     ArchiveProgress& progress)
    : tree_(tree),
      spool_(spool),
      archive_(std::move(archive)),
      top_(top),
      run_(run),
      progress_(progress) {}

void ArchiveSourceTree::List(Node folder,
                             const std::function<void(const SourceEntry& entry, Node node)>& each) {
    for (const ArchiveTree::Index child : tree_[Index(folder)].children) {
        const ArchiveTree::Node& n = tree_[child];
        const EntryKind kind = KindOf(n.type);
        // Only a folder gets a node to descend into. Links are listed here like other entries, and
        // refused only when looked up or opened.
        each(SourceEntry{n.name, kind}, kind == EntryKind::Folder ? child : kNone);
    }
}

SourceLook ArchiveSourceTree::Look(Node folder, std::string_view name) {
    SourceLook look;
    const ArchiveTree::Index at = tree_.Child(Index(folder), name);
    if (at == ArchiveTree::kNone) {
        look.error = fs::Error::System(ENOENT);
        return look;
    }
    // Links are not followed in an archive: where the export needs a file, one is refused.
    if (tree_[at].type == EntryType::Link) {
        throw ExportError::InArchive(ExportError::Operation::LinkInArchive, archive_,
                                     tree_.PathOf(at));
    }
    look.found = true;
    look.kind = KindOf(tree_[at].type);
    return look;
}

// The names are followed as the file system follows them: ".." is the folder above, and above
// the archive's root there is nothing.
SourceFile ArchiveSourceTree::Open(Node folder, std::string_view relative, bool listed) {
    (void)listed;
    // Each step down needs a folder, so a name below a file ends as ENOENT. The climb by ".." goes
    // through the whole archive's tree and does not stop at top_: from "a/b", "../c.txt" gives
    // "a/c.txt".
    SourceFile file;
    ArchiveTree::Index at = Index(folder);
    for (const std::string& name : PathNames(relative)) {
        if (at == ArchiveTree::kNone || tree_[at].type != EntryType::Folder) {
            at = ArchiveTree::kNone;
            break;
        }
        at = name == ".." ? tree_[at].parent : tree_.Child(at, name);
    }
    if (at == ArchiveTree::kNone || at == ArchiveTree::kRoot) {
        file.error = fs::Error::System(at == ArchiveTree::kNone ? ENOENT : EISDIR);
        return file;
    }
    const ArchiveTree::Node& n = tree_[at];
    switch (n.type) {
        case EntryType::Folder:
            file.error = fs::Error::System(EISDIR);
            return file;
        case EntryType::Link:
            throw ExportError::InArchive(ExportError::Operation::LinkInArchive, archive_,
                                         tree_.PathOf(at));
        case EntryType::Other:
            file.error = fs::Error::NotRegularFile();
            return file;
        case EntryType::File:
            break;
    }
    // The name is in the tree but its data was not put in the spool, so it opens as absent
    // although List and Look still report it.
    if (!n.kept) {
        file.error = fs::Error::System(ENOENT);
        return file;
    }
    file.size = n.data.size;
    file.bytes = spool_.Open(n.data, run_);
    return file;
}

std::string ArchiveSourceTree::PathOf(Node folder) const {
    const ArchiveTree::Index at = Index(folder);
    // The root's own path is empty, so joining it would leave a slash at the end of the archive's
    // name.
    return at == ArchiveTree::kRoot ? archive_ : archive_ + "/" + tree_.PathOf(at);
}

std::string ArchiveSourceTree::PathOf(Node folder, std::string_view relative) const {
    std::string path = PathOf(folder);
    path += '/';
    path += relative;
    return path;
}

void ArchiveSourceTree::Steps(std::uint64_t done, std::uint64_t total) {
    progress_.Share(done, total);
}

}  // namespace piko
