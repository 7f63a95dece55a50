/*
 * Decides which node of an archive's entry tree an export reads, or raises an ExportError that
 * says why none can be picked. ChooseTree builds a chooser for one call. With a path inside the
 * archive, Choose lets Resolve follow it name by name and judges the node reached by its type;
 * without one, the search begins at StartFolder. ChooseBelow accepts a search result only when it
 * holds exactly one candidate, which ChoiceOf turns into a format and a node.
 */
#include "archive_choice.h"

#include <algorithm>
#include <vector>

#include "archive_names.h"
#include "archive_source_tree.h"
#include "export_error.h"
#include "folder_order.h"
#include "tree_choice.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Operation = ExportError::Operation;

class TreeChooser {
  public:
    TreeChooser(const ArchiveTree& tree, const ArchiveSpool& spool, ExportRun& run,
                ArchiveProgress& progress, const std::string& archive, std::string nestedArchive)
        : tree_(tree),
          spool_(spool),
          run_(run),
          progress_(progress),
          archive_(archive),
          nestedArchive_(std::move(nestedArchive)) {}

    TreeChoice Choose(const ArchiveSource& source, std::optional<SourceKind> kind) {
        const std::vector<std::string> names = PathNames(source.inside);
        // An empty path must leave here: Resolve reads names.back(), which needs at least one
        // name.
        if (names.empty()) return ChooseBelow(StartFolder(), kind, false);
        const Index node = Resolve(names, source.inside);
        const ArchiveTree::Node& n = tree_[node];
        if (n.type == EntryType::Folder) {
            // A folder named for the new format is the tree as it is, as on disk, unless it holds
            // the old format's data and none of the new.
            if (kind == SourceKind::New) {
                ArchiveSourceTree named(tree_, spool_, archive_, node, run_, progress_);
                if (FindTrees(named, SourceKind::New, true).empty() &&
                    !FindTrees(named, SourceKind::Old, true).empty()) {
                    Fail(InFormat(SourceKind::Old), tree_.PathOf(node));
                }
                // Also reached when neither search finds a tree, so this node is not proven to
                // hold data.
                return TreeChoice{SourceKind::New, node};
            }
            return ChooseBelow(node, kind, true);
        }
        if (n.type == EntryType::Link) Fail(Operation::LinkInArchive, tree_.PathOf(node));
        // An archive inside the archive is never opened, nor read as a tree file.
        if (LooksLikeArchive(n.name)) Fail(Operation::NestedArchive, tree_.PathOf(node));
        // Tested before the general refusal below, which would report the same file only as not
        // found.
        if (n.type == EntryType::File && kind == SourceKind::New && IsTreeFileName(n.name)) {
            Fail(InFormat(SourceKind::Old), tree_.PathOf(node));
        }
        // With no kind given, a named file that is kept counts as old format whatever its name.
        if (n.type != EntryType::File || !n.kept || kind == SourceKind::New) {
            Fail(Operation::NotFoundInArchive, source.inside);
        }
        return TreeChoice{SourceKind::Old, node};
    }

  private:
    // Takes the format that was found, not the one asked for.
    static Operation InFormat(SourceKind kind) {
        return kind == SourceKind::Old ? Operation::OldFormatInArchive
                                       : Operation::NewFormatInArchive;
    }

    // Every refusal except SeveralTrees leaves through here; the entry is empty when no single one
    // is to blame.
    [[noreturn]] void Fail(Operation operation, const std::string& entry) const {
        throw ExportError::InArchive(operation, archive_, entry);
    }

    // The node an inside path names, each name compared by NameKey.
    Index Resolve(const std::vector<std::string>& names, const std::string& inside) const {
        // A hidden entry is not found, as a hidden source on disk is not.
        if (IsHiddenEntryName(names.back())) Fail(Operation::NotFoundInArchive, inside);
        Index at = ArchiveTree::kRoot;
        for (const std::string& name : names) {
            // Checks the node reached so far, before looking below it. For "data/notes.txt/x" the
            // third turn stops at notes.txt and the error names that file. The last node is not
            // checked here, so a file or a link can be returned and Choose must test its type.
            if (tree_[at].type != EntryType::Folder) {
                Fail(LooksLikeArchive(tree_[at].name) ? Operation::NestedArchive
                                                      : Operation::NotFoundInArchive,
                     tree_.PathOf(at));
            }
            // The exact name goes first, so siblings whose keys are equal can still be told apart.
            // Without an exact match, the first child with an equal key wins.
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
        // A root holding only the folder "backup" starts there; with a readme.txt beside it, the
        // root itself is searched. Only one level is skipped.
        const auto& children = tree_[ArchiveTree::kRoot].children;
        if (children.size() == 1 && tree_[children[0]].type == EntryType::Folder) {
            return children[0];
        }
        return ArchiveTree::kRoot;
    }

    TreeChoice ChooseBelow(Index from, std::optional<SourceKind> kind, bool named) const {
        ArchiveSourceTree source(tree_, spool_, archive_, from, run_, progress_);
        const std::vector<TreeCandidate> candidates = FindTrees(source, kind, named);
        if (candidates.size() == 1) return ChoiceOf(source, candidates[0]);
        if (candidates.empty()) {
            // The order of these tests sets which reason is told: a nested archive first, then
            // data of the other format, then no data at all.
            if (!nestedArchive_.empty()) Fail(Operation::NestedArchive, nestedArchive_);
            // The data of the other format: the user is told which to select.
            if (kind) {
                const SourceKind other =
                    *kind == SourceKind::New ? SourceKind::Old : SourceKind::New;
                ArchiveSourceTree again(tree_, spool_, archive_, from, run_, progress_);
                if (!FindTrees(again, other, named).empty()) Fail(InFormat(other), std::string());
            }
            Fail(Operation::NoPikoData, std::string());
        }
        std::vector<std::string> sources;
        for (const TreeCandidate& candidate : candidates) {
            sources.push_back(PathOfCandidate(source, candidate));
        }
        // Built here instead of through Fail, because the candidates have to be attached before
        // the throw.
        ExportError error =
            ExportError::InArchive(Operation::SeveralTrees, archive_, std::string());
        error.SetCandidates(std::move(sources));
        throw error;
    }

    TreeChoice ChoiceOf(const ArchiveSourceTree& source, const TreeCandidate& candidate) const {
        // The candidate's folder is numbered by the source tree that was searched, so that same
        // source must translate it into an archive node.
        const Index folder = source.Index(candidate.folder);
        if (candidate.kind == SourceKind::New) return TreeChoice{SourceKind::New, folder};
        // An old-format choice is the tree file itself, a new-format one its folder.
        return TreeChoice{SourceKind::Old, tree_.Child(folder, candidate.file)};
    }

    const ArchiveTree& tree_;
    const ArchiveSpool& spool_;
    ExportRun& run_;
    ArchiveProgress& progress_;
    // Refers to the caller's string, so a chooser must not outlive the source it was made for.
    const std::string& archive_;
    std::string nestedArchive_;
};

}  // namespace

TreeChoice ChooseTree(const ArchiveTree& tree, const ArchiveSpool& spool, ExportRun& run,
                      ArchiveProgress& progress, const ArchiveSource& source,
                      std::optional<SourceKind> kind, const std::string& nestedArchive) {
    // The chooser is a temporary that ends with this statement, while the arguments it refers to
    // are still alive.
    return TreeChooser(tree, spool, run, progress, source.archive, nestedArchive)
        .Choose(source, kind);
}

}  // namespace piko
