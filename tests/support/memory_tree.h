// A source tree held in memory, for tests of the walkers: folders, files and other entries made
// from "/"-separated paths, listed in the order they were added.
#pragma once

#include <string>
#include <vector>

#include "source_tree.h"

namespace piko::test {

class MemoryTree final : public SourceTree {
  public:
    // `top` names the top folder in messages.
    explicit MemoryTree(std::string top);

    // A file of these bytes (folders above it made as needed).
    void AddFile(const std::string& path, std::string bytes);
    void AddFolder(const std::string& path);
    // A FIFO, a device or a socket.
    void AddOther(const std::string& path);

    void List(Node folder,
              const std::function<void(const SourceEntry& entry, Node node)>& each) override;
    SourceLook Look(Node folder, std::string_view name) override;
    SourceFile Open(Node folder, std::string_view relative, bool listed) override;
    std::string_view NameOf(Node folder) const override { return nodes_[folder].name; }
    std::string PathOf(Node folder) const override;
    std::string PathOf(Node folder, std::string_view relative) const override;
    void Steps(std::uint64_t, std::uint64_t) override {}
    void BeginFileOfStep(std::uint64_t, std::uint64_t) override {}

  private:
    struct Entry {
        std::string name;
        EntryKind kind = EntryKind::Folder;
        Node parent = kNone;
        std::string bytes;
        std::vector<Node> children;
    };
    Node Child(Node folder, std::string_view name) const;
    Node Make(const std::string& path, EntryKind kind);

    std::vector<Entry> nodes_;
};

}  // namespace piko::test
