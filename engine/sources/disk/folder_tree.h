// The folders a scan of a tree on disk found, as a tree of names: each folder keeps its own name,
// its parent, its depth and its identity, never its whole path, so that memory grows with the
// number of folders and not with their depth. A folder's subfolders are added together, sorted by
// CompareFolderNames, so that a walk that visits each folder before its subfolders, in that
// order, meets the folders in the order of the document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace piko {

class FolderTree {
  public:
    using Index = std::uint32_t;
    static constexpr Index kNone = UINT32_MAX;
    static constexpr Index kRoot = 0;

    struct Node {
        std::uint64_t nameAt = 0;  // in the tree's store of names
        Index parent = kNone;
        std::uint32_t depth = 0;
        std::uint16_t nameLength = 0;
        fs::Identity identity{};
        std::uint64_t itemInode = 0;  // of the Item.dat its listing showed as a regular file
    };

    // A tree of the tree information folder alone, which `treeFolder` names for messages.
    explicit FolderTree(std::string treeFolder);

    // Adds a subfolder of `parent`; the subfolders of one parent are added one after another
    // and then put in document order by SortFolders.
    Index AddFolder(Index parent, std::string_view name);
    // Puts the folders [first, end), the subfolders of one parent, in document order. `tick` is
    // called every few thousand comparisons, so that the sort of a huge folder can be stopped: it
    // may raise, which leaves the folders in some order.
    void SortFolders(Index first, Index end, const std::function<void()>& tick = {});

    Node& operator[](Index index) { return nodes_[index]; }
    const Node& operator[](Index index) const { return nodes_[index]; }
    std::size_t size() const { return nodes_.size(); }
    std::string_view NameOf(Index index) const {
        return std::string_view(names_).substr(nodes_[index].nameAt, nodes_[index].nameLength);
    }
    // The same name for a system call.
    const char* CNameOf(Index index) const { return names_.c_str() + nodes_[index].nameAt; }
    // The folder's path as the file system names it, from the tree information folder as given;
    // built only for a message or a summary entry.
    std::string PathOf(Index index) const;

  private:
    std::string treeFolder_;
    std::string names_;  // each name followed by a NUL
    std::vector<Node> nodes_;
};

}  // namespace piko
