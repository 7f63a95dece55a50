#include "tree_choice.h"

#include <algorithm>
#include <unordered_map>

#include "archive_names.h"
#include "folder_order.h"

namespace piko {

namespace {

using Node = SourceTree::Node;

// What one folder's listing says for the choice.
struct Listing {
    bool ownItem = false;
    std::vector<Node> folders;
    std::vector<std::string> treeFiles;
};

class TreeFinder {
  public:
    TreeFinder(SourceTree& source, std::optional<SourceKind> kind, bool named)
        : source_(source), kind_(kind), named_(named) {}

    std::vector<TreeCandidate> Find() {
        const Listing& top = ListingOf(SourceTree::kTop);
        if (kind_ != SourceKind::New && top.treeFiles.size() == 1) {
            return {TreeCandidate{SourceKind::Old, SourceTree::kTop, top.treeFiles[0]}};
        }
        const bool tree = named_ ? IsNamedTree(SourceTree::kTop) : IsNewTree(SourceTree::kTop);
        if (kind_ != SourceKind::Old && tree) {
            return {TreeCandidate{SourceKind::New, SourceTree::kTop, {}}};
        }
        Search(SourceTree::kTop, 0);
        std::sort(found_.begin(), found_.end(), [this](const auto& a, const auto& b) {
            return CompareFolderPaths(PathOfCandidate(source_, a), PathOfCandidate(source_, b)) < 0;
        });
        return found_;
    }

  private:
    const Listing& ListingOf(Node folder) {
        const auto known = listings_.find(folder);
        if (known != listings_.end()) return known->second;
        Listing listing;
        source_.List(folder, [&](const SourceEntry& entry, Node node) {
            if (IsHiddenEntryName(entry.name)) return;
            if (entry.name == kItemFileName) {
                EntryKind kind = entry.kind;
                if (kind == EntryKind::Link || kind == EntryKind::Unknown) {
                    const SourceLook look = source_.Look(folder, entry.name);
                    kind = look.found ? look.kind : EntryKind::Other;
                }
                if (kind == EntryKind::File || kind == EntryKind::Other) {
                    // A FIFO named Item.dat still marks a folder of the tree: the export warns of
                    // it.
                    listing.ownItem = true;
                    return;
                }
            }
            if (node != SourceTree::kNone) {
                listing.folders.push_back(node);
            } else if (entry.kind == EntryKind::File && IsTreeFileName(entry.name)) {
                listing.treeFiles.emplace_back(entry.name);
            }
        });
        return listings_.emplace(folder, std::move(listing)).first->second;
    }

    // Whether a folder holds an Item.dat, looked at without listing the folder where it was not
    // listed yet.
    bool HoldsItem(Node folder) {
        const auto known = listings_.find(folder);
        if (known != listings_.end()) return known->second.ownItem;
        const SourceLook look = source_.Look(folder, kItemFileName);
        return look.found && (look.kind == EntryKind::File || look.kind == EntryKind::Other);
    }

    // A folder named as the source is the tree when it is one at all: it holds an Item.dat of
    // its own, or folders that do.
    bool IsNamedTree(Node folder) {
        const Listing& listing = ListingOf(folder);
        if (listing.ownItem) return true;
        const std::vector<Node> folders = listing.folders;
        return std::any_of(folders.begin(), folders.end(),
                           [this](Node child) { return HoldsItem(child); });
    }

    bool HasItemFolders(Node folder) {
        const std::vector<Node> folders = ListingOf(folder).folders;
        return std::any_of(folders.begin(), folders.end(),
                           [this](Node child) { return ListingOf(child).ownItem; });
    }

    bool IsNewTree(Node folder) {
        const Listing& listing = ListingOf(folder);
        if (listing.ownItem) return true;
        const std::vector<Node> folders = listing.folders;
        std::vector<Node> items;
        for (const Node child : folders) {
            if (ListingOf(child).ownItem) items.push_back(child);
        }
        if (items.empty()) return false;
        return !(items.size() == 1 && HasItemFolders(items[0]));
    }

    void Search(Node folder, std::uint32_t depth) {
        const Listing listing = ListingOf(folder);
        if (kind_ != SourceKind::New) {
            for (const std::string& file : listing.treeFiles) {
                found_.push_back(TreeCandidate{SourceKind::Old, folder, file});
            }
        }
        if (depth == kSearchDepth) return;
        for (const Node child : listing.folders) {
            if (kind_ != SourceKind::Old && IsNewTree(child)) {
                found_.push_back(TreeCandidate{SourceKind::New, child, {}});
                continue;
            }
            Search(child, depth + 1);
        }
    }

    SourceTree& source_;
    std::optional<SourceKind> kind_;
    bool named_;
    std::unordered_map<Node, Listing> listings_;
    std::vector<TreeCandidate> found_;
};

}  // namespace

std::vector<TreeCandidate> FindTrees(SourceTree& source, std::optional<SourceKind> kind,
                                     bool named) {
    return TreeFinder(source, kind, named).Find();
}

std::string PathOfCandidate(const SourceTree& source, const TreeCandidate& candidate) {
    return candidate.kind == SourceKind::New ? source.PathOf(candidate.folder)
                                             : source.PathOf(candidate.folder, candidate.file);
}

}  // namespace piko
