/*
 * Keeps folders in one vector and their names, back to back, in one string; parents are indices,
 * so a full path is rebuilt by climbing to the root at index 0.
 */
#include "folder_tree.h"

#include <algorithm>

#include "folder_order.h"

namespace piko {

FolderTree::FolderTree(std::string treeFolder) : treeFolder_(std::move(treeFolder)) {
    nodes_.emplace_back();
}

FolderTree::Index FolderTree::AddFolder(Index parent, std::string_view name) {
    Node node;
    node.nameAt = names_.size();
    node.nameLength = static_cast<std::uint16_t>(name.size());
    node.parent = parent;
    node.depth = nodes_[parent].depth + 1;
    names_.append(name);
    names_.push_back('\0');
    nodes_.push_back(node);
    return static_cast<Index>(nodes_.size() - 1);
}

void FolderTree::SortFolders(Index first, Index end, const std::function<void()>& tick) {
    constexpr std::uint32_t kComparisonsPerTick = 16 * 1024;
    std::uint32_t comparisons = 0;
    // Whole nodes move, so an index in the range may then mean another folder: sort before adding
    // anything beneath these folders or keeping their indices.
    std::sort(nodes_.begin() + first, nodes_.begin() + end, [&](const Node& a, const Node& b) {
        if (tick && ++comparisons % kComparisonsPerTick == 0) tick();
        return CompareFolderNames(std::string_view(names_).substr(a.nameAt, a.nameLength),
                                  std::string_view(names_).substr(b.nameAt, b.nameLength)) < 0;
    });
}

std::string FolderTree::PathOf(Index index) const {
    std::vector<Index> chain;
    for (Index at = index; at != kRoot; at = nodes_[at].parent) chain.push_back(at);
    std::string path = treeFolder_;
    // The climb gathers the deepest folder first: for b in a under top folder t, the chain is b, a
    // and the path t/a/b.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '/';
        path += NameOf(*it);
    }
    return path;
}

}  // namespace piko
