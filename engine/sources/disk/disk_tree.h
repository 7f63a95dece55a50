// The disk as a source tree: folders opened relative to the folder above them, never through a
// link below the top, each entered folder checked to be the one first found, and files opened
// from their folder's descriptor (the kernel follows a link to a file).
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "document_sink.h"
#include "export_run.h"
#include "file_system.h"
#include "folder_tree.h"
#include "source_tree.h"

namespace piko {

class OpenPath;

class DiskTree final : public SourceTree {
  public:
    // The tree whose top folder is open on `top`: `topPath` names it in messages and `prefix`
    // begins the path of a file directly in it ("dir/" or nothing). `guard` refuses the
    // document as a source wherever it is met.
    DiskTree(fs::UniqueFd top, std::string topPath, std::string prefix, const SourceGuard& guard,
             ExportRun& run);
    ~DiskTree() override;

    void List(Node folder,
              const std::function<void(const SourceEntry& entry, Node node)>& each) override;
    void ListingDone() override;
    SourceLook Look(Node folder, std::string_view name) override;
    SourceFile Open(Node folder, std::string_view relative, bool listed) override;
    std::string_view NameOf(Node folder) const override { return tree_.NameOf(folder); }
    std::string PathOf(Node folder) const override { return tree_.PathOf(folder); }
    std::string PathOf(Node folder, std::string_view relative) const override;
    void Steps(std::uint64_t done, std::uint64_t total) override { run_.Progress(done, total); }
    void BeginFileOfStep(std::uint64_t next, std::uint64_t size) override {
        run_.BeginFileOfStep(next, size);
    }

  private:
    struct IdentityHash {
        std::size_t operator()(const fs::Identity& id) const {
            return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 31 +
                                              static_cast<std::uint64_t>(id.device));
        }
    };

    // Takes the walk to `folder`; false when a folder on the way, entered for the first time,
    // cannot be read (noted) or is already on its own path.
    bool MoveTo(Node folder);
    bool Enter(Node folder);
    // The item file of a folder the scan listed, opened in one call from the top folder with the
    // kernel refusing every link on the way; no descriptor where that cannot be (no such call,
    // a link, a path too long, anything but the file the listing showed).
    fs::OpenedFile OpenBeneath(Node folder, std::string_view name);

    FolderTree tree_;
    std::unique_ptr<OpenPath> path_;
    std::string prefix_;
    const SourceGuard& guard_;
    ExportRun& run_;
    fs::FolderReader reader_;
    std::unordered_set<fs::Identity, IdentityHash> onPath_;
    std::vector<Node> chain_;
    bool listing_ = true;
    bool beneath_ = true;  // the system has openat2
};

}  // namespace piko
