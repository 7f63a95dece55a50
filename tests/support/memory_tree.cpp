/*
 * Keeps a whole source tree in one vector of entries, where a Node is an index and parents and
 * children refer to each other by index. The Add methods go through Make, which splits a path and
 * creates the missing entries; List, Look and Open then answer from the same vector, reporting
 * failures with the error values of a real file system. Entries are not removed, so a Node stays
 * valid while the tree grows.
 */
#include "memory_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace piko::test {

namespace {

class StringSource final : public ByteSource {
  public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        // At the end this is 0, which tells the reader to stop: 10 bytes read with a size of 4
        // come as 4, 4, 2 and then 0.
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// Drops empty names and ".", but keeps ".." for Open to resolve: "a//./b/" gives "a" and "b".
std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t slash = std::min(path.find('/', begin), path.size());
        const std::string_view name = path.substr(begin, slash - begin);
        if (!name.empty() && name != ".") names.emplace_back(name);
        begin = slash + 1;
    }
    return names;
}

}  // namespace

// The top folder has to be the first entry, since kTop indexes it before anything else is added.
MemoryTree::MemoryTree(std::string top) {
    nodes_.push_back(Entry{std::move(top), EntryKind::Folder, kNone, {}, {}});
}

MemoryTree::Node MemoryTree::Child(Node folder, std::string_view name) const {
    for (const Node child : nodes_[folder].children) {
        if (nodes_[child].name == name) return child;
    }
    return kNone;
}

// Walks down from the top and returns the last entry. Given "a/b.txt" and File, "a" becomes a
// folder and "b.txt" the file. An entry that exists already is reused with the kind it has, so
// adding a file twice replaces its bytes.
MemoryTree::Node MemoryTree::Make(const std::string& path, EntryKind kind) {
    const std::vector<std::string> names = Split(path);
    Node at = kTop;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Node next = Child(at, names[i]);
        if (next == kNone) {
            // The index is taken before the push, and the parent is looked up again after it,
            // because growing the vector may move the entries and break references.
            next = static_cast<Node>(nodes_.size());
            nodes_.push_back(
                Entry{names[i], i + 1 == names.size() ? kind : EntryKind::Folder, at, {}, {}});
            nodes_[at].children.push_back(next);
        }
        at = next;
    }
    return at;
}

void MemoryTree::AddFile(const std::string& path, std::string bytes) {
    nodes_[Make(path, EntryKind::File)].bytes = std::move(bytes);
}

void MemoryTree::AddFolder(const std::string& path) { Make(path, EntryKind::Folder); }

void MemoryTree::AddOther(const std::string& path) { Make(path, EntryKind::Other); }

// The callback must not add to the tree: the loop and `e` hold references into the vector.
void MemoryTree::List(Node folder,
                      const std::function<void(const SourceEntry& entry, Node node)>& each) {
    for (const Node child : nodes_[folder].children) {
        const Entry& e = nodes_[child];
        each(SourceEntry{e.name, e.kind}, e.kind == EntryKind::Folder ? child : kNone);
    }
}

SourceLook MemoryTree::Look(Node folder, std::string_view name) {
    SourceLook look;
    const Node at = Child(folder, name);
    look.found = at != kNone;
    if (look.found) look.kind = nodes_[at].kind;
    if (!look.found) look.error = fs::Error::System(ENOENT);
    return look;
}

// Resolves `relative` name by name from `folder`. Above the top lies kNone, so ".." from there
// ends as ENOENT, as does a path that leads through a file.
SourceFile MemoryTree::Open(Node folder, std::string_view relative, bool) {
    SourceFile file;
    Node at = folder;
    for (const std::string& name : Split(relative)) {
        // Tested before the lookup, as kNone is no index into the vector.
        if (at == kNone || nodes_[at].kind != EntryKind::Folder) {
            at = kNone;
            break;
        }
        at = name == ".." ? nodes_[at].parent : Child(at, name);
    }
    if (at == kNone) {
        file.error = fs::Error::System(ENOENT);
    } else if (nodes_[at].kind == EntryKind::Folder) {
        file.error = fs::Error::System(EISDIR);
    } else if (nodes_[at].kind != EntryKind::File) {
        file.error = fs::Error::NotRegularFile();
    } else {
        file.size = nodes_[at].bytes.size();
        // The source gets its own copy of the bytes, so it can be read independently of the tree.
        file.bytes = std::make_unique<StringSource>(nodes_[at].bytes);
    }
    return file;
}

std::string MemoryTree::PathOf(Node folder) const {
    if (folder == kTop) return nodes_[kTop].name;
    return PathOf(nodes_[folder].parent) + "/" + nodes_[folder].name;
}

std::string MemoryTree::PathOf(Node folder, std::string_view relative) const {
    return PathOf(folder) + "/" + std::string(relative);
}

}  // namespace piko::test
