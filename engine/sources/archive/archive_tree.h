// The entries of an archive as a tree of names, built from the headers in archive order: each
// node keeps its own name and its parent, never its whole path, so that memory grows with the
// names the archive holds whatever their depth. Folders an archive only implies (by the paths of
// the entries below them) are nodes as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive_reader.h"
#include "archive_spool.h"

namespace piko {

class ArchiveTree {
  public:
    using Index = std::uint32_t;
    static constexpr Index kRoot = 0;
    static constexpr Index kNone = UINT32_MAX;

    struct Node {
        Index parent = kNone;
        std::uint32_t depth = 0;
        std::string name;
        EntryType type = EntryType::Folder;
        bool listed = false;  // an entry of its own, not only implied by the paths below it
        bool kept = false;    // a file whose data the spool holds
        SpoolSpan data;
        std::vector<Index> children;
    };

    ArchiveTree();
    // The index refers to the nodes by the tree's own address.
    ArchiveTree(const ArchiveTree&) = delete;
    ArchiveTree& operator=(const ArchiveTree&) = delete;

    // The node of a path of "/"-separated names, made with the folders above it where they are
    // missing. Each name must be non-empty. Stops with kNone when a name above the last is the
    // name of an entry that is not a folder; `blocking` is then that entry.
    Index Add(std::string_view path, Index& blocking);
    // The child of `parent` named exactly `name`, or kNone.
    Index Child(Index parent, std::string_view name) const;

    Node& operator[](Index index) { return nodes_[index]; }
    const Node& operator[](Index index) const { return nodes_[index]; }
    std::size_t size() const { return nodes_.size(); }
    // The node's path from the archive's root, names joined by "/".
    std::string PathOf(Index index) const;

  private:
    // A child looked up by its parent and name; the index holds node numbers only, so that each
    // name is kept once, in its node.
    struct ChildKey {
        Index parent;
        std::string_view name;
    };
    struct KeyHash {
        using is_transparent = void;
        const std::vector<Node>* nodes;
        std::size_t operator()(const ChildKey& key) const;
        std::size_t operator()(Index node) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        const std::vector<Node>* nodes;
        ChildKey Of(const ChildKey& key) const { return key; }
        ChildKey Of(Index node) const;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            const ChildKey x = Of(a);
            const ChildKey y = Of(b);
            return x.parent == y.parent && x.name == y.name;
        }
    };

    // The child of that name, made when there is none.
    Index Find(Index parent, std::string_view name);

    std::vector<Node> nodes_;
    std::unordered_set<Index, KeyHash, KeyEqual> index_;
    // The path last added and its nodes, name by name: an archive lists the entries of a folder
    // together, so most of a path is found again without a lookup.
    std::vector<std::string> lastNames_;
    std::vector<Index> lastChain_;
};

// Splits an entry's stored name into its path of names: "/" separates, empty and "."
// components drop out. Empty when the name is absolute (a leading "/" or a drive such as "C:") or
// holds a ".." component: such a name would reach outside the folder it is unpacked into.
struct EntryPath {
    bool safe = true;
    std::string path;
};
EntryPath NormalEntryPath(std::string_view name);

}  // namespace piko
