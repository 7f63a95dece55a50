#include "archive_pass.h"

#include <memory>

#include "archive_names.h"
#include "archive_read_ahead.h"
#include "export_error.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Operation = ExportError::Operation;

// The one pass over the archive: every header into the tree, checked; the data of every PIKO
// file (and of the file the inside path names) into the spool; everything else passed over. The
// archive is read on a second thread, ahead of the pass.
class ArchivePass {
  public:
    ArchivePass(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                const std::vector<std::string>& insideKeys, ArchiveProgress& progress,
                ExportRun& run)
        : reader_(reader),
          tree_(tree),
          spool_(spool),
          insideKeys_(insideKeys),
          progress_(progress),
          run_(run) {}

    void Run() {
        ArchiveReadAhead ahead(
            reader_, [this](const ArchiveEntryInfo& entry) { return WantsData(entry); }, progress_,
            run_);
        ahead_ = &ahead;
        ArchiveEntryInfo entry;
        while (ahead.Next(entry)) {
            Take(entry);
            progress_.Read(ahead.consumed());
        }
    }

    // An entry that looked like an archive, for the message when no tree is found.
    const std::string& nestedArchive() const { return nestedArchive_; }

  private:
    [[noreturn]] void Fail(Operation operation, const std::string& entry) {
        throw ExportError::InArchive(operation, reader_.path(), entry);
    }

    void Take(const ArchiveEntryInfo& entry) {
        const EntryPath normal = NormalEntryPath(entry.name);
        if (!normal.safe) Fail(Operation::UnsafeEntryName, entry.name);
        if (normal.path.empty()) return Pass();
        const bool wanted = IsPikoFileName(LastName(normal.path)) || IsInside(normal.path);
        if (entry.type == EntryType::File && nestedArchive_.empty() &&
            LooksLikeArchive(LastName(normal.path))) {
            nestedArchive_ = normal.path;
        }
        Index blocking = ArchiveTree::kNone;
        const Index node = tree_.Add(normal.path, blocking);
        if (node == ArchiveTree::kNone) {
            // An entry below a link is not followed; below a file, no file system could hold
            // both.
            if (wanted) {
                Fail(tree_[blocking].type == EntryType::Link ? Operation::LinkInArchive
                                                             : Operation::DuplicateEntry,
                     tree_.PathOf(blocking));
            }
            return Pass();
        }
        ArchiveTree::Node& n = tree_[node];
        if (entry.type == EntryType::Folder) {
            if (n.listed && n.type != EntryType::Folder && n.kept) {
                Fail(Operation::DuplicateEntry, normal.path);
            }
            n.listed = true;
            n.type = EntryType::Folder;
            return Pass();
        }
        // A second entry of a name already taken, or a file where folders are below.
        if (n.listed || !n.children.empty()) {
            if (wanted || n.kept) Fail(Operation::DuplicateEntry, normal.path);
            return Pass();
        }
        n.listed = true;
        n.type = entry.type;
        if (!wanted) return Pass();
        if (entry.type == EntryType::Link) Fail(Operation::LinkInArchive, normal.path);
        if (entry.type != EntryType::File) return Pass();
        if (entry.encrypted) Fail(Operation::EncryptedEntry, normal.path);
        n.kept = true;
        n.data.at = spool_.size();
        Copy();
        n.data.size = spool_.size() - n.data.at;
    }

    // Whether Take may keep the entry's data, judged by its header alone (on the reading thread):
    // a file of a PIKO name, or the one the inside path names, and safe to read. An entry that is
    // one of those and still not kept ends the pass.
    bool WantsData(const ArchiveEntryInfo& entry) const {
        if (entry.type != EntryType::File || entry.encrypted) return false;
        const EntryPath normal = NormalEntryPath(entry.name);
        if (!normal.safe || normal.path.empty()) return false;
        return IsPikoFileName(LastName(normal.path)) || IsInside(normal.path);
    }

    bool IsInside(std::string_view path) const {
        if (insideKeys_.empty()) return false;
        const std::vector<std::string> names = PathNames(path);
        if (names.size() != insideKeys_.size()) return false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (NameKey(names[i]) != insideKeys_[i]) return false;
        }
        return true;
    }

    void Pass() {
        while (!ahead_->Read().empty()) progress_.Read(ahead_->consumed());
    }

    void Copy() {
        for (;;) {
            const std::string_view block = ahead_->Read();
            if (block.empty()) return;
            spool_.Append(block.data(), block.size());
            progress_.Read(ahead_->consumed());
        }
    }

    ArchiveReader& reader_;
    ArchiveTree& tree_;
    ArchiveSpool& spool_;
    const std::vector<std::string>& insideKeys_;
    ArchiveProgress& progress_;
    ExportRun& run_;
    ArchiveReadAhead* ahead_ = nullptr;  // while Run runs
    std::string nestedArchive_;
};

}  // namespace

std::string ReadArchive(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                        const std::vector<std::string>& insideKeys, ArchiveProgress& progress,
                        ExportRun& run) {
    ArchivePass pass(reader, tree, spool, insideKeys, progress, run);
    pass.Run();
    return pass.nestedArchive();
}

}  // namespace piko
