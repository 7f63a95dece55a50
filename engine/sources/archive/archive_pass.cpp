#include "archive_pass.h"

#include <atomic>
#include <memory>

#include "archive_names.h"
#include "archive_read_ahead.h"
#include "export_error.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Operation = ExportError::Operation;

// Room left in the bound below which no more data is kept on speculation.
constexpr std::uint64_t kNearlyFull = 1024 * 1024;

// What the first pass does with an entry's data, by its path alone.
enum class Use {
    Pass,         // no tree can need it
    Speculative,  // a tree may need it: kept within kSpeculativeData
    Named,        // the file the inside path names: kept
};

// The first pass over the archive: every header into the tree, checked; the data of the PIKO
// files a tree may need into the spool, within kSpeculativeData; everything else passed over. The
// archive is read on a second thread, ahead of the pass.
class ArchivePass {
  public:
    ArchivePass(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                const std::vector<std::string>& insideKeys, std::optional<SourceKind> kind,
                ArchiveProgress& progress, ExportRun& run)
        : reader_(reader),
          tree_(tree),
          spool_(spool),
          insideKeys_(insideKeys),
          kind_(kind),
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
        if (normal.tooLong) return TakeLongName(normal, entry.type);
        if (normal.path.empty()) return Pass();
        const Use use = UseOf(normal.path);
        const bool wanted = IsPikoFileName(LastName(normal.path)) || use == Use::Named;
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
            if (n.listed && n.type != EntryType::Folder && (n.kept || n.deferred)) {
                Fail(Operation::DuplicateEntry, normal.path);
            }
            n.listed = true;
            n.type = EntryType::Folder;
            return Pass();
        }
        // A second entry of a name already taken, or a file where folders are below.
        if (n.listed || !n.children.empty()) {
            if (wanted || n.kept || n.deferred) Fail(Operation::DuplicateEntry, normal.path);
            return Pass();
        }
        n.listed = true;
        n.type = entry.type;
        if (!wanted) return Pass();
        if (entry.type == EntryType::Link) Fail(Operation::LinkInArchive, normal.path);
        if (entry.type != EntryType::File) return Pass();
        if (entry.encrypted) Fail(Operation::EncryptedEntry, normal.path);
        if (use == Use::Pass) {
            // Never read, yet a PIKO file all the same: a second entry of its name is refused.
            n.deferred = true;
            return Pass();
        }
        Keep(n, use == Use::Speculative);
    }

    // An entry with a name too long to keep: its folder is marked, so that a tree that holds it
    // is refused with the entry named, and nothing more of it is kept.
    void TakeLongName(const EntryPath& normal, EntryType type) {
        if (!normal.longIsFolder && !normal.longIsPikoName && type != EntryType::Folder) {
            return Pass();  // a file no tree reads
        }
        Index folder = ArchiveTree::kRoot;
        if (!normal.path.empty()) {
            Index blocking = ArchiveTree::kNone;
            folder = tree_.Add(normal.path, blocking);
        }
        if (folder != ArchiveTree::kNone && tree_[folder].type == EntryType::Folder) {
            std::string shown = normal.path.empty() ? std::string() : normal.path + "/";
            shown += normal.longStart;
            shown += "\xE2\x80\xA6";  // the name goes on
            tree_.MarkLongName(folder, std::move(shown));
        }
        Pass();
    }

    // The entry's data into the spool; on speculation only while kSpeculativeData holds all of
    // it, otherwise it is deferred and its bytes given back.
    void Keep(ArchiveTree::Node& n, bool speculative) {
        if (!ahead_->dataComes()) {
            // The reading thread found the bound full and passed the data over.
            n.deferred = true;
            return Pass();
        }
        n.data.at = spool_.size();
        for (;;) {
            const std::string_view block = ahead_->Read();
            if (block.empty()) break;
            if (speculative &&
                speculative_ + (spool_.size() - n.data.at) + block.size() > kSpeculativeData) {
                spool_.Truncate(n.data.at);
                n.deferred = true;
                ahead_->PassRest();
                return Pass();
            }
            spool_.Append(block.data(), block.size());
            progress_.Read(ahead_->consumed());
        }
        n.kept = true;
        n.data.size = spool_.size() - n.data.at;
        if (!speculative) return;
        speculative_ += n.data.size;
        if (speculative_ + kNearlyFull > kSpeculativeData) full_ = true;
    }

    // Judged by the path alone, so that the reading thread may judge too: a file of a PIKO name
    // that a tree of the asked format below the inside path may need, or the file the inside path
    // names. Item lists are looked up by the tree file's lines, anywhere in the archive.
    Use UseOf(std::string_view path) const {
        if (IsInside(path, true)) return Use::Named;
        const std::string_view name = LastName(path);
        if (!IsPikoFileName(name)) return Use::Pass;
        const bool item = name == kItemFileName;
        const bool tree = !item && IsTreeFileName(name);
        if (kind_ == SourceKind::Old && item) return Use::Pass;
        if (kind_ == SourceKind::New && !item) return Use::Pass;
        if ((item || tree) && !insideKeys_.empty() && !IsInside(path, false)) return Use::Pass;
        return Use::Speculative;
    }

    // Whether Take may keep the entry's data, judged by its header alone (on the reading thread).
    // An entry that is one of those and still not kept ends the pass.
    bool WantsData(const ArchiveEntryInfo& entry) const {
        if (entry.type != EntryType::File || entry.encrypted) return false;
        const EntryPath normal = NormalEntryPath(entry.name);
        if (!normal.safe || normal.tooLong || normal.path.empty()) return false;
        const Use use = UseOf(normal.path);
        // Once the bound is nearly full, what little room is left is not worth the reading: the
        // data is passed over (by a seek where the archive allows) and read after the choice.
        return use == Use::Named || (use == Use::Speculative && !full_);
    }

    // Whether the path is the inside path (`exactly`), or below it.
    bool IsInside(std::string_view path, bool exactly) const {
        if (insideKeys_.empty()) return false;
        const std::vector<std::string> names = PathNames(path);
        if (exactly ? names.size() != insideKeys_.size() : names.size() <= insideKeys_.size()) {
            return false;
        }
        for (std::size_t i = 0; i < insideKeys_.size(); ++i) {
            if (NameKey(names[i]) != insideKeys_[i]) return false;
        }
        return true;
    }

    void Pass() {
        while (!ahead_->Read().empty()) progress_.Read(ahead_->consumed());
    }

    ArchiveReader& reader_;
    ArchiveTree& tree_;
    ArchiveSpool& spool_;
    const std::vector<std::string>& insideKeys_;
    std::optional<SourceKind> kind_;
    ArchiveProgress& progress_;
    ExportRun& run_;
    ArchiveReadAhead* ahead_ = nullptr;  // while Run runs
    std::uint64_t speculative_ = 0;      // bytes kept on speculation
    std::atomic<bool> full_{false};      // speculative_ nearly kSpeculativeData
    std::string nestedArchive_;
};

// The second pass: the data of the deferred files the chosen tree needs, found by their paths
// in the tree of names, which the first pass completed.
class DeferredPass {
  public:
    DeferredPass(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                 const std::unordered_set<Index>& needed, ArchiveProgress& progress, ExportRun& run)
        : reader_(reader),
          tree_(tree),
          spool_(spool),
          needed_(needed),
          progress_(progress),
          run_(run) {}

    void Run() {
        std::size_t left = needed_.size();
        {
            ArchiveReadAhead ahead(
                reader_, [this](const ArchiveEntryInfo& entry) { return Needed(entry) != kNone; },
                progress_, run_);
            ArchiveEntryInfo entry;
            while (left > 0 && ahead.Next(entry)) {
                progress_.Read(ahead.consumed());
                const Index node = Needed(entry);
                if (node == kNone || tree_[node].kept) continue;
                ArchiveTree::Node& n = tree_[node];
                n.data.at = spool_.size();
                for (std::string_view block = ahead.Read(); !block.empty(); block = ahead.Read()) {
                    spool_.Append(block.data(), block.size());
                    progress_.Read(ahead.consumed());  // and a stop is answered
                }
                n.data.size = spool_.size() - n.data.at;
                n.kept = true;
                n.deferred = false;
                --left;
            }
        }
        // The archive changed between the passes.
        for (const Index node : needed_) {
            if (!tree_[node].kept) {
                throw ExportError::InArchive(Operation::ArchiveDamaged, reader_.path(),
                                             tree_.PathOf(node));
            }
        }
    }

  private:
    static constexpr Index kNone = ArchiveTree::kNone;

    // The needed node the entry is, or kNone; only the tree's structure is read, which no pass
    // changes any more, so the reading thread may ask too.
    Index Needed(const ArchiveEntryInfo& entry) const {
        if (entry.type != EntryType::File) return kNone;
        const EntryPath normal = NormalEntryPath(entry.name);
        if (!normal.safe || normal.tooLong || normal.path.empty()) return kNone;
        Index at = ArchiveTree::kRoot;
        for (const std::string& name : PathNames(normal.path)) {
            at = tree_.Child(at, name);
            if (at == kNone) return kNone;
        }
        return needed_.count(at) != 0 ? at : kNone;
    }

    ArchiveReader& reader_;
    ArchiveTree& tree_;
    ArchiveSpool& spool_;
    const std::unordered_set<Index>& needed_;
    ArchiveProgress& progress_;
    ExportRun& run_;
};

}  // namespace

std::string ReadArchive(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                        const std::vector<std::string>& insideKeys, std::optional<SourceKind> kind,
                        ArchiveProgress& progress, ExportRun& run) {
    ArchivePass pass(reader, tree, spool, insideKeys, kind, progress, run);
    pass.Run();
    return pass.nestedArchive();
}

void ReadDeferred(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                  const std::unordered_set<ArchiveTree::Index>& needed, ArchiveProgress& progress,
                  ExportRun& run) {
    DeferredPass(reader, tree, spool, needed, progress, run).Run();
}

}  // namespace piko
