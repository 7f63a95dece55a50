/*
 * Builds a tree of archive names in which nodes refer to one another by index, with a hash set
 * that finds a child by its parent and name. The set stores only node indexes and reads the names
 * out of nodes_, so a node's parent and name must not change once it is in the set. Add walks a
 * path from the root and creates what is lacking, remembering the chain of the last path because
 * neighbouring entries often share folders. It expects paths in the form NormalEntryPath gives.
 */
#include "archive_tree.h"

#include <algorithm>
#include <cctype>

namespace piko {

ArchiveTree::ArchiveTree() : index_(16, KeyHash{&nodes_}, KeyEqual{&nodes_}) {
    nodes_.emplace_back();
}

// A key and the node it matches must hash alike, so the overload for nodes goes through this one.
std::size_t ArchiveTree::KeyHash::operator()(const ChildKey& key) const {
    return std::hash<std::string_view>()(key.name) * 31 + key.parent;
}

std::size_t ArchiveTree::KeyHash::operator()(Index node) const {
    return (*this)(ChildKey{(*nodes)[node].parent, (*nodes)[node].name});
}

ArchiveTree::ChildKey ArchiveTree::KeyEqual::Of(Index node) const {
    return ChildKey{(*nodes)[node].parent, (*nodes)[node].name};
}

ArchiveTree::Index ArchiveTree::Child(Index parent, std::string_view name) const {
    const auto found = index_.find(ChildKey{parent, name});
    return found == index_.end() ? kNone : *found;
}

ArchiveTree::Index ArchiveTree::Add(std::string_view path, Index& blocking) {
    blocking = kNone;
    Index at = kRoot;
    std::size_t depth = 0;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        // More names follow, so a node here that is not a folder stops the walk and is reported in
        // blocking. Folders created on the way stay in the tree.
        if (nodes_[at].type != EntryType::Folder) {
            blocking = at;
            lastChain_.resize(depth);
            lastNames_.resize(depth);
            return kNone;
        }
        // A folder of the last path is taken as it was found; the last name is always looked up,
        // for its node may be a file's.
        if (!last && depth < lastChain_.size() && lastNames_[depth] == name) {
            at = lastChain_[depth];
        } else {
            // From here the path differs from the last, so the deeper chain is dropped. After
            // "a/b/c.txt", the path "a/b/d.txt" takes "a" and "b" from the chain and looks up just
            // "d.txt".
            lastChain_.resize(depth);
            lastNames_.resize(depth);
            at = Find(at, name);
            lastChain_.push_back(at);
            lastNames_.emplace_back(name);
        }
        ++depth;
        if (last) break;
        path.remove_prefix(slash + 1);
    }
    return at;
}

ArchiveTree::Index ArchiveTree::Find(Index parent, std::string_view name) {
    const auto found = index_.find(ChildKey{parent, name});
    if (found != index_.end()) return *found;
    Node node;
    node.parent = parent;
    node.depth = nodes_[parent].depth + 1;
    node.name.assign(name);
    const auto child = static_cast<Index>(nodes_.size());
    nodes_.push_back(std::move(node));
    nodes_[parent].children.push_back(child);
    // The node must be in nodes_ by now, since inserting hashes its name and parent from there.
    index_.insert(child);
    return child;
}

std::string ArchiveTree::PathOf(Index index) const {
    std::vector<Index> chain;
    for (Index at = index; at != kRoot; at = nodes_[at].parent) chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += nodes_[*it].name;
    }
    return path;
}

// Drops empty and "." components, so "./a//b/" becomes "a/b". A leading slash, a drive such as
// "C:" as first real component, or ".." anywhere makes the name unsafe with an empty path; even
// "a/../b" is refused rather than resolved.
EntryPath NormalEntryPath(std::string_view name) {
    EntryPath result;
    if (!name.empty() && name.front() == '/') {
        result.safe = false;
        return result;
    }
    bool first = true;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        const bool drive = first && part.size() == 2 && part[1] == ':' &&
                           std::isalpha(static_cast<unsigned char>(part[0]));
        if (part == ".." || drive) {
            result.safe = false;
            result.path.clear();
            return result;
        }
        if (!part.empty() && part != ".") {
            if (!result.path.empty()) result.path += '/';
            result.path.append(part);
            first = false;
        }
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return result;
}

}  // namespace piko
