/*
 * Decides which one tree of an archive is exported, from the path typed inside it and the kind
 * asked for. ChooseTree builds a TreeChooser for a single call. Choose resolves a given path to a
 * node and judges that node, while an empty path, or a folder when Old is asked, goes on to
 * ChooseBelow, which searches downwards and accepts one candidate. The tree is only read and must
 * already be filled, since the choice rests on each node's type and kept flag. Other outcomes
 * raise an ExportError naming the archive.
 */
#include "archive_choice.h"

#include <algorithm>
#include <vector>

#include "archive_names.h"
#include "export_error.h"
#include "folder_order.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Operation = ExportError::Operation;

// Holds references to the tree and the archive path, so it must not outlive either; nestedArchive_
// is its own copy.
class TreeChooser {
  public:
    TreeChooser(const ArchiveTree& tree, const std::string& archive, std::string nestedArchive)
        : tree_(tree), archive_(archive), nestedArchive_(std::move(nestedArchive)) {}

    TreeChoice Choose(const ArchiveSource& source, std::optional<SourceKind> kind) {
        const std::vector<std::string> names = Names(source.inside);
        if (names.empty()) return ChooseBelow(StartFolder(), kind);
        const Index node = Resolve(names, source.inside);
        const ArchiveTree::Node& n = tree_[node];
        if (n.type == EntryType::Folder) {
            // An Old tree is a file, so the folder only says where to search for one. Otherwise,
            // also when no kind was given, the folder itself becomes the New tree, without a look
            // for Item.dat below it.
            if (kind == SourceKind::Old) return ChooseBelow(node, kind);
            return TreeChoice{SourceKind::New, node};
        }
        if (n.type == EntryType::Link) Fail(Operation::LinkInArchive, tree_.PathOf(node));
        // The writer reads a tree file's data from the spool, so one that was not kept is of no
        // use. A New tree is a folder, so a file cannot answer a request for New.
        if (n.type != EntryType::File || !n.kept || kind == SourceKind::New) {
            Fail(Operation::NotFoundInArchive, source.inside);
        }
        return TreeChoice{SourceKind::Old, node};
    }

  private:
    [[noreturn]] void Fail(Operation operation, const std::string& entry) const {
        throw ExportError::InArchive(operation, archive_, entry);
    }

    // The node an inside path names, each name compared by NameKey.
    Index Resolve(const std::vector<std::string>& names, const std::string& inside) const {
        Index at = ArchiveTree::kRoot;
        for (const std::string& name : names) {
            // Tested before each step down, so the last name may be a file or a link, which Choose
            // judges. For in.zip/a.pkr the second step meets the file in.zip, whose ending makes
            // the error NestedArchive.
            if (tree_[at].type != EntryType::Folder) {
                Fail(LooksLikeArchive(tree_[at].name) ? Operation::NestedArchive
                                                      : Operation::NotFoundInArchive,
                     tree_.PathOf(at));
            }
            // The stored spelling wins. The scan by key serves names whose bytes differ, such as
            // UTF-8 typed against CP932 stored; of several children with one key the first is
            // taken.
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
            if (found == ArchiveTree::kNone) Fail(Operation::NotFoundInArchive, inside);
            at = found;
        }
        return at;
    }

    // The root, or its one folder when it holds nothing else.
    Index StartFolder() const {
        // Just one level is entered: a root holding only data/ starts at data, but a single file
        // beside it keeps the start at the root. ChooseBelow prefers tree files directly in the
        // start folder, so this can change the result.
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
        // The order found does not affect the choice: a single candidate is returned, and several
        // are sorted by Sources.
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
            // The parent is marked, not the folder with the Item.dat: a/b/Item.dat marks a, and
            // a/b/c/Item.dat marks a/b.
            if (tree_[i].type == EntryType::Folder && HoldsItemFile(i))
                above[tree_[i].parent] = true;
        }
        std::vector<Index> found;
        std::vector<Index> pending{from};
        while (!pending.empty()) {
            const Index at = pending.back();
            pending.pop_back();
            // Going no deeper keeps nested marks out: with both a and a/b marked, only a is found,
            // because a/b is part of its tree.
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

    TreeChoice ChooseBelow(Index from, std::optional<SourceKind> kind) const {
        const std::vector<Index> treeFiles =
            kind == SourceKind::New ? std::vector<Index>() : TreeFiles(from);
        // Tree files directly in `from` go before everything deeper: one alone is the answer even
        // if other trees lie below.
        const std::vector<Index> here = Direct(treeFiles, from);
        if (here.size() == 1) return TreeChoice{SourceKind::Old, here[0]};
        std::vector<TreeChoice> candidates;
        // Two tree files here are the only candidates. With none here, New folders and deeper tree
        // files count alike, so one of each is already ambiguous.
        if (!here.empty()) {
            for (const Index file : here) candidates.push_back(TreeChoice{SourceKind::Old, file});
        } else {
            if (kind != SourceKind::Old) {
                for (const Index folder : TreeFolders(from))
                    candidates.push_back(TreeChoice{SourceKind::New, folder});
            }
            for (const Index file : treeFiles)
                candidates.push_back(TreeChoice{SourceKind::Old, file});
        }
        if (candidates.size() == 1) return candidates[0];
        if (candidates.empty()) {
            // Reported only when the search found nothing, so an archive lying beside a usable
            // tree does no harm.
            if (!nestedArchive_.empty()) Fail(Operation::NestedArchive, nestedArchive_);
            Fail(Operation::NoPikoData, std::string());
        }
        ExportError error =
            ExportError::InArchive(Operation::SeveralTrees, archive_, std::string());
        error.SetCandidates(Sources(candidates));
        throw error;
    }

    std::vector<std::string> Sources(const std::vector<TreeChoice>& candidates) const {
        std::vector<std::string> paths;
        for (const TreeChoice& choice : candidates) paths.push_back(tree_.PathOf(choice.node));
        std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            return CompareFolderPaths(a, b) < 0;
        });
        std::vector<std::string> sources;
        for (const std::string& path : paths) {
            // An empty path stands for the root, whose source is the archive's path alone, without
            // a slash.
            sources.push_back(path.empty() ? archive_ : archive_ + "/" + path);
        }
        return sources;
    }

    const ArchiveTree& tree_;
    const std::string& archive_;
    std::string nestedArchive_;
};

}  // namespace

TreeChoice ChooseTree(const ArchiveTree& tree, const ArchiveSource& source,
                      std::optional<SourceKind> kind, const std::string& nestedArchive) {
    return TreeChooser(tree, source.archive, nestedArchive).Choose(source, kind);
}

}  // namespace piko
