#include "archive_pass.h"

#include <memory>

#include "archive_error.h"
#include "archive_names.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Problem = ArchiveError::Problem;

constexpr std::size_t kDataBlock = 256 * 1024;

// The one pass over the archive: every header into the tree, checked; the data of every PIKO
// file (and of the file the inside path names) into the spool; everything else passed over.
class ArchivePass {
  public:
    ArchivePass(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                const std::vector<std::string>& insideKeys, ArchiveProgress& progress)
        : reader_(reader),
          tree_(tree),
          spool_(spool),
          insideKeys_(insideKeys),
          progress_(progress),
          block_(new char[kDataBlock]) {}

    void Run() {
        ArchiveEntryInfo entry;
        while (reader_.Next(entry)) {
            Take(entry);
            progress_.Read(reader_.consumed());
        }
    }

    // An entry that looked like an archive, for the message when no tree is found.
    const std::string& nestedArchive() const { return nestedArchive_; }

  private:
    [[noreturn]] void Fail(Problem problem, const std::string& entry) {
        throw ArchiveError(problem, reader_.path(), entry);
    }

    void Take(const ArchiveEntryInfo& entry) {
        const EntryPath normal = NormalEntryPath(entry.name);
        if (!normal.safe) Fail(Problem::UnsafeName, entry.name);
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
                Fail(tree_[blocking].type == EntryType::Link ? Problem::Link : Problem::Duplicate,
                     tree_.PathOf(blocking));
            }
            return Pass();
        }
        ArchiveTree::Node& n = tree_[node];
        if (entry.type == EntryType::Folder) {
            if (n.listed && n.type != EntryType::Folder && n.kept) {
                Fail(Problem::Duplicate, normal.path);
            }
            n.listed = true;
            n.type = EntryType::Folder;
            return Pass();
        }
        // A second entry of a name already taken, or a file where folders are below.
        if (n.listed || !n.children.empty()) {
            if (wanted || n.kept) Fail(Problem::Duplicate, normal.path);
            return Pass();
        }
        n.listed = true;
        n.type = entry.type;
        if (!wanted) return Pass();
        if (entry.type == EntryType::Link) Fail(Problem::Link, normal.path);
        if (entry.type != EntryType::File) return Pass();
        if (entry.encrypted) Fail(Problem::Encrypted, normal.path);
        n.kept = true;
        n.data.at = spool_.size();
        Copy();
        n.data.size = spool_.size() - n.data.at;
    }

    bool IsInside(std::string_view path) const {
        if (insideKeys_.empty()) return false;
        const std::vector<std::string> names = Names(path);
        if (names.size() != insideKeys_.size()) return false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (NameKey(names[i]) != insideKeys_[i]) return false;
        }
        return true;
    }

    void Pass() {
        if (reader_.SkipCheaply()) return;
        while (reader_.Read(block_.get(), kDataBlock) > 0) progress_.Read(reader_.consumed());
    }

    void Copy() {
        for (;;) {
            const std::size_t n = reader_.Read(block_.get(), kDataBlock);
            if (n == 0) return;
            spool_.Append(block_.get(), n);
            progress_.Read(reader_.consumed());
        }
    }

    ArchiveReader& reader_;
    ArchiveTree& tree_;
    ArchiveSpool& spool_;
    const std::vector<std::string>& insideKeys_;
    ArchiveProgress& progress_;
    std::unique_ptr<char[]> block_;
    std::string nestedArchive_;
};

}  // namespace

std::string ReadArchive(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                        const std::vector<std::string>& insideKeys, ArchiveProgress& progress) {
    ArchivePass pass(reader, tree, spool, insideKeys, progress);
    pass.Run();
    return pass.nestedArchive();
}

}  // namespace piko
