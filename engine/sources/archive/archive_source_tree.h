// A tree inside an archive as a source tree: the tree of names the pass built, with the data of
// its PIKO files in the spool. Nothing is read from the archive again.
#pragma once

#include <string>

#include "archive_progress.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "export_run.h"
#include "source_tree.h"

namespace piko {

class ArchiveSourceTree final : public SourceTree {
  public:
    // The tree whose top folder is `top`; `archive` begins every path in messages.
    ArchiveSourceTree(const ArchiveTree& tree, const ArchiveSpool& spool, std::string archive,
                      ArchiveTree::Index top, ExportRun& run, ArchiveProgress& progress);

    void List(Node folder,
              const std::function<void(const SourceEntry& entry, Node node)>& each) override;
    SourceLook Look(Node folder, std::string_view name) override;
    SourceFile Open(Node folder, std::string_view relative, bool listed) override;
    std::string_view NameOf(Node folder) const override { return tree_[Index(folder)].name; }
    std::string PathOf(Node folder) const override;
    std::string PathOf(Node folder, std::string_view relative) const override;
    void Steps(std::uint64_t done, std::uint64_t total) override;
    void BeginFileOfStep(std::uint64_t next, std::uint64_t size) override {
        (void)next;
        (void)size;
    }

    // The node of the archive's tree that a node of this source is.
    ArchiveTree::Index Index(Node node) const { return node == kTop ? top_ : node; }

  private:
    const ArchiveTree& tree_;
    const ArchiveSpool& spool_;
    std::string archive_;
    ArchiveTree::Index top_;
    ExportRun& run_;
    ArchiveProgress& progress_;
};

}  // namespace piko
