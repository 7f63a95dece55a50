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
#include "export_types.h"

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
        bool listed = false;    // an entry of its own, not only implied by the paths below it
        bool kept = false;      // a file whose data the spool holds
        bool deferred = false;  // a PIKO file whose data was not kept: read again if needed
        // The first entry below this folder whose name the tree does not keep for its length,
        // as LongNameOf gives it; 0 for none.
        std::uint32_t longName = 0;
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

    // Marks `folder` as holding an entry whose name is too long to be kept (see kLongestName);
    // `shown` names it in messages. The first such entry of each folder is the one named.
    void MarkLongName(Index folder, std::string shown);
    // The name kept for a folder's first over-long entry; empty for none.
    const std::string& LongNameOf(Index folder) const {
        return longNames_[nodes_[folder].longName];
    }
    // The first folder marked, in archive order; kNone for none.
    Index firstLongName() const { return firstLongName_; }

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
    std::vector<std::string> longNames_{std::string()};
    Index firstLongName_ = kNone;
    std::unordered_set<Index, KeyHash, KeyEqual> index_;
    // The path last added and its nodes, name by name: an archive lists the entries of a folder
    // together, so most of a path is found again without a lookup.
    std::vector<std::string> lastNames_;
    std::vector<Index> lastChain_;
};

// Splits an entry's stored name into its path of names: "/" separates, empty and "."
// components drop out. Empty when the name is absolute (a leading "/" or a drive such as "C:") or
// holds a ".." component: such a name would reach outside the folder it is unpacked into. A name
// longer than kLongestName ends what is kept of the path.
struct EntryPath {
    bool safe = true;
    std::string path;
    // A name longer than kLongestName: `path` then holds the names before it, `longStart` the
    // first bytes of it (for messages), and the rest is not kept.
    bool tooLong = false;
    std::string longStart;
    // Whether that name can matter to a tree: a folder's (names follow it), or a PIKO file's.
    bool longIsFolder = false;
    bool longIsPikoName = false;
};
EntryPath NormalEntryPath(std::string_view name);

}  // namespace piko
