#include "new_piko.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "cp932.h"
#include "disk_tree.h"
#include "export_error.h"
#include "file_system.h"
#include "folder_order.h"
#include "line_reader.h"

namespace piko {

namespace {

using Node = SourceTree::Node;
using Operation = ExportError::Operation;

constexpr std::string_view kItemFile = "Item.dat";
// The fields of an Item.dat line that a page is made of, of the format's kFieldCount.
constexpr std::size_t kFieldCount = 12;
constexpr std::size_t kTitleField = 0;
constexpr std::size_t kAddressField = 1;
constexpr std::size_t kReplacingAddressField =
    8;  // when not empty, the address in place of field 1
constexpr std::size_t kMemoField = 11;
constexpr std::uint32_t kComparisonsPerTick = 16 * 1024;

[[noreturn]] void Fail(Operation operation, std::string path, fs::Error cause) {
    throw ExportError(operation, std::move(path), cause);
}

struct Placed {
    Node folder;
    std::uint32_t depth;
    std::uint32_t record;  // in the walk's records of the folders scanned
};

// What the scan learnt of one folder: enough to name the folders without an Item.dat above an
// item folder, once each.
struct FolderRecord {
    Node folder;
    std::uint32_t parent;
    bool hasItem = false;
    bool told = false;
};

constexpr std::uint32_t kNoRecord = UINT32_MAX;

// The walk of the new format over any source: the scan lists every folder once, completely,
// before it goes into any of its subfolders, and visits the subfolders in document order, so
// that the item folders are found in that order; then each item folder's block and pages.
class NewTreeWalk {
  public:
    NewTreeWalk(SourceTree& source, DocumentSink& document, ExportRun& run)
        : source_(source), document_(document), run_(run) {}

    void Run() {
        Scan();
        source_.ListingDone();
        document_.StartDocument();
        Write();
    }

  private:
    void Scan() {
        records_.push_back(FolderRecord{SourceTree::kTop, kNoRecord, true, true});
        std::vector<Placed> pending{Placed{SourceTree::kTop, 0, 0}};
        std::vector<Node> below;
        while (!pending.empty()) {
            const Placed at = pending.back();
            pending.pop_back();
            below.clear();
            bool hasItem = false;
            source_.List(at.folder, [&](const SourceEntry& entry, Node node) {
                if (entry.name == kItemFile && IsItemFile(at.folder, entry)) {
                    hasItem = true;
                    return;
                }
                if (node != SourceTree::kNone) below.push_back(node);
            });
            // The tree information folder's own Item.dat holds no pages of the document.
            if (hasItem && at.folder != SourceTree::kTop) items_.push_back(at);
            // The top stands for a folder written: what lies below it keeps its levels.
            if (at.folder != SourceTree::kTop) records_[at.record].hasItem = hasItem;
            Sort(below);
            // Pushed last first, so that they come off in document order.
            for (auto it = below.rbegin(); it != below.rend(); ++it) {
                const auto record = static_cast<std::uint32_t>(records_.size());
                records_.push_back(FolderRecord{*it, at.record});
                pending.push_back(Placed{*it, at.depth + 1, record});
            }
        }
    }

    void Sort(std::vector<Node>& folders) {
        std::uint32_t comparisons = 0;
        std::sort(folders.begin(), folders.end(), [&](Node a, Node b) {
            if (++comparisons % kComparisonsPerTick == 0) run_.CheckStop();
            return CompareFolderNames(source_.NameOf(a), source_.NameOf(b)) < 0;
        });
    }

    // Whether an entry named Item.dat is a regular file (or a link to one), which makes its
    // folder an item folder. One that is a FIFO, a device or a socket, or a link that cannot be
    // followed, is never read and never passed over silently.
    bool IsItemFile(Node folder, const SourceEntry& entry) {
        switch (entry.kind) {
            case EntryKind::File:
                return true;
            case EntryKind::Folder:
                return false;
            case EntryKind::Other:
                NoteUnreadable(folder, fs::Error::NotRegularFile());
                return false;
            case EntryKind::Link:
            case EntryKind::Unknown:
                break;
        }
        const SourceLook look = source_.Look(folder, kItemFile);
        if (!look.found) {
            // A link to nothing is no item file; one that cannot be followed is, left out.
            if (look.error.number() != ENOENT) NoteUnreadable(folder, look.error);
            return false;
        }
        if (look.kind == EntryKind::Other) NoteUnreadable(folder, fs::Error::NotRegularFile());
        return look.kind == EntryKind::File;
    }

    void NoteUnreadable(Node folder, fs::Error cause) {
        if (folder != SourceTree::kTop) {
            run_.NoteUnreadable(source_.PathOf(folder, kItemFile), false, cause);
        }
    }

    void Write() {
        source_.Steps(0, items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Placed& at = items_[i];
            TellFoldersAbove(at.record);
            const cp932::NativeName name = cp932::FromNativeName(source_.NameOf(at.folder));
            if (!name.exact) run_.NoteInexactFolder(source_.PathOf(at.folder));
            document_.AppendFolderBlock(at.depth, name.bytes);
            WriteItemFile(at.folder, i + 1);
            source_.Steps(i + 1, items_.size());
        }
    }

    // The folders without an Item.dat above an item folder, from the top down, each once: of a
    // run of such folders one inside the other only the highest, which names them all (so that
    // the notes grow with the item folders, not with the depth of a chain).
    void TellFoldersAbove(std::uint32_t record) {
        chain_.clear();
        for (std::uint32_t at = records_[record].parent; !records_[at].told;
             at = records_[at].parent) {
            records_[at].told = true;
            if (!records_[at].hasItem && records_[records_[at].parent].hasItem) {
                chain_.push_back(at);
            }
        }
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            run_.NoteFolderWithoutItems(source_.PathOf(records_[*it].folder));
        }
    }

    // An item file the scan found and that then cannot be read is an error. A failure names the
    // file by its whole path, which is only then put together.
    void WriteItemFile(Node folder, std::uint64_t step) {
        SourceFile file = source_.Open(folder, kItemFile, true);
        if (!file.bytes) Fail(Operation::ReadSource, source_.PathOf(folder, kItemFile), file.error);
        LineReader reader(std::move(file.bytes), std::string());
        reader.SetHook(&run_);
        source_.BeginFileOfStep(step, file.size);
        try {
            while (!reader.AtEnd()) {
                if (const auto page = ParseItemLine(reader.ReadLine())) document_.WriteItem(*page);
                run_.LineRead();
            }
        } catch (const ExportError& error) {
            if (!error.path().empty()) throw;
            Fail(error.operation(), source_.PathOf(folder, kItemFile), error.cause());
        }
    }

    SourceTree& source_;
    DocumentSink& document_;
    ExportRun& run_;
    std::vector<Placed> items_;
    std::vector<FolderRecord> records_;
    std::vector<std::uint32_t> chain_;
};

bool OutOfDescriptors(const fs::Error& error) {
    return error.number() == EMFILE || error.number() == ENFILE;
}

}  // namespace

std::optional<PageRecord> ParseItemLine(std::string_view line) {
    if (line.empty()) return std::nullopt;
    // A TAB is never the second byte of a CP932 character, so the fields split at bytes.
    std::array<std::string_view, kFieldCount> fields{};
    std::size_t index = 0;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', begin);
        fields[index] = line.substr(begin, tab == std::string_view::npos ? tab : tab - begin);
        if (tab == std::string_view::npos || ++index == kFieldCount) break;
        begin = tab + 1;
    }
    const std::string_view replacing = fields[kReplacingAddressField];
    return PageRecord{fields[kTitleField], replacing.empty() ? fields[kAddressField] : replacing,
                      fields[kMemoField]};
}

void WalkNewTree(SourceTree& source, DocumentSink& document, ExportRun& run) {
    NewTreeWalk(source, document, run).Run();
}

void ExportNewData(const std::string& treeFolder, DocumentSink& document, const SourceGuard& guard,
                   ExportRun& run) {
    // A tree information folder that is missing, is a file or cannot be opened holds no folder;
    // running out of descriptors is the program's own failure, not the data's.
    fs::Opened root = fs::OpenFolder(treeFolder);
    if (!root.fd && OutOfDescriptors(root.error)) {
        Fail(Operation::ReadSourceFolder, treeFolder, root.error);
    }
    // One that is there but cannot be read is told, as every folder left out is.
    if (!root.fd && root.error.number() != ENOENT && root.error.number() != ENOTDIR) {
        run.NoteUnreadable(treeFolder, true, root.error);
    }
    if (!root.fd || !fs::LookAtOpen(root.fd.get())) {
        document.StartDocument();
        run.Progress(0, 0);
        return;
    }
    DiskTree tree(std::move(root.fd), treeFolder, treeFolder + "/", guard, run);
    WalkNewTree(tree, document, run);
}

}  // namespace piko
