/*
 * Writes the chosen tree to the document from the spooled data. WriteNew walks folders and takes
 * their items from Item.dat, while WriteOld follows the lines of a tree file and looks up an item
 * list for each. Both start the document first and write a folder's block before its items. Bytes
 * replayed are reported to the progress on the way, so its StartWriting must have been called.
 */
#include "archive_writer.h"

#include <algorithm>
#include <vector>

#include "archive_names.h"
#include "cp932.h"
#include "export_error.h"
#include "folder_order.h"
#include "line_reader.h"
#include "new_piko.h"
#include "old_piko.h"

namespace piko {

namespace {

using Index = ArchiveTree::Index;
using Operation = ExportError::Operation;

class ArchiveWriter {
  public:
    ArchiveWriter(const ArchiveTree& tree, const ArchiveSpool& spool, const std::string& archive,
                  DocumentSink& document, ExportRun& run, ArchiveProgress& progress)
        : tree_(tree),
          spool_(spool),
          archive_(archive),
          document_(document),
          run_(run),
          progress_(progress) {}

    void WriteNew(Index treeFolder) {
        document_.StartDocument();
        std::vector<Index> pending{treeFolder};
        std::vector<Index> folders;
        while (!pending.empty()) {
            const Index at = pending.back();
            pending.pop_back();
            // The chosen folder gets no block of its own, and levels count from it: with it at
            // depth 2, a folder at depth 4 has level 2.
            if (at != treeFolder) WriteItemFolder(at, tree_[at].depth - tree_[treeFolder].depth);
            folders.clear();
            for (const Index child : tree_[at].children) {
                if (tree_[child].type == EntryType::Folder) folders.push_back(child);
            }
            // Pushed last first, so that they come off in document order.
            std::sort(folders.begin(), folders.end(), [this](Index a, Index b) {
                return CompareFolderNames(tree_[a].name, tree_[b].name) > 0;
            });
            // The stack gives depth first: with A and B pushed as B, A, A comes off next, and the
            // folders below A are pushed above B and written before it.
            pending.insert(pending.end(), folders.begin(), folders.end());
        }
    }

    void WriteOld(Index treeFile) {
        document_.StartDocument();
        const Index folder = tree_[treeFile].parent;
        LineReader reader(spool_.Open(tree_[treeFile].data, run_), Shown(treeFile));
        std::uint64_t consumed = 0;
        while (!reader.AtEnd()) {
            const TreeLine line = ParseTreeLine(reader.ReadLine());
            document_.AppendFolderBlock(line.level, line.name);
            // The list must follow its folder block at once, as items carry no folder of their own
            // here. A name that occurs on two lines has its list written twice.
            const Index list = FindItemList(folder, treeFile, line.name);
            if (list != ArchiveTree::kNone) WriteItemList(list);
            // Written adds up what it is given, while consumed() is a running total: totals of 20
            // and 45 are reported as 20 and 25.
            progress_.Written(reader.consumed() - consumed);
            consumed = reader.consumed();
        }
    }

  private:
    std::string Shown(Index node) const { return archive_ + "/" + tree_.PathOf(node); }

    void WriteItemFolder(Index folder, std::uint32_t level) {
        const Index item = tree_.Child(folder, kItemFileName);
        // Without a kept Item.dat the folder gets no block, but WriteNew still goes on to the
        // folders below it.
        if (item == ArchiveTree::kNone || tree_[item].type != EntryType::File ||
            !tree_[item].kept) {
            return;
        }
        const cp932::NativeName name = cp932::FromNativeName(tree_[folder].name);
        // The folder is exported all the same, under the converted name; the note only records
        // that it differs from the stored one.
        if (!name.exact) run_.NoteInexactFolder(Shown(folder));
        document_.AppendFolderBlock(level, name.bytes);
        LineReader reader(spool_.Open(tree_[item].data, run_), Shown(item));
        while (!reader.AtEnd()) {
            // A line that yields no page writes nothing but still counts as read.
            if (const auto page = ParseItemLine(reader.ReadLine())) document_.WriteItem(*page);
            run_.LineRead();
        }
        progress_.Written(tree_[item].data.size);
    }

    // The item list of a folder name of the tree file, looked up beside it under each spelling
    // in turn, as on disk; kNone when there is none. A spelling that would climb out of the tree
    // file's folder is refused, not looked up.
    Index FindItemList(Index folder, Index treeFile, std::string_view folderName) const {
        for (const std::string& spelling : ItemListNames(folderName)) {
            // No stored file name can hold a NUL, so this spelling is passed over and the next one
            // tried.
            if (spelling.find('\0') != std::string::npos) continue;
            Index at = folder;
            bool missing = false;
            // A slash in the spelling leads into subfolders: "a/b" is looked up as a, then b.pli.
            // The ending joins the last name, so a folder called ".." becomes "...pli" and is not
            // refused.
            for (const std::string& name : Names(spelling + ".pli")) {
                if (name == "..") {
                    throw ExportError::InArchive(Operation::ListOutsideTree, archive_,
                                                 tree_.PathOf(treeFile), spelling);
                }
                // The loop runs on after a miss only to look for "..": x/../y is refused even when
                // there is no x.
                if (missing) continue;
                at = tree_[at].type == EntryType::Folder ? tree_.Child(at, name)
                                                         : ArchiveTree::kNone;
                missing = at == ArchiveTree::kNone;
            }
            // Anything but a kept file, such as a folder or a link of that name, counts as no
            // match, and the next spelling gets its turn.
            if (!missing && at != folder && tree_[at].type == EntryType::File && tree_[at].kept) {
                return at;
            }
        }
        return ArchiveTree::kNone;
    }

    void WriteItemList(Index list) {
        if (tree_[list].data.size == 0) return;
        // One parser serves all lists, so a record left open by the previous list must be cleared
        // before the first line.
        parser_.Reset();
        LineReader reader(spool_.Open(tree_[list].data, run_), Shown(list));
        while (!reader.AtEnd()) {
            if (parser_.Feed(reader.ReadLine())) document_.WriteItem(parser_.record().page());
            run_.LineRead();
        }
        // The last record may be ended by the end of the data rather than by a line, and would be
        // lost without this.
        if (parser_.HasOpenRecord()) document_.WriteItem(parser_.record().page());
        progress_.Written(tree_[list].data.size);
    }

    const ArchiveTree& tree_;
    const ArchiveSpool& spool_;
    const std::string& archive_;
    DocumentSink& document_;
    ExportRun& run_;
    ArchiveProgress& progress_;
    ItemListParser parser_;
};

}  // namespace

// `choice.node` is an index into `tree`, and the data ranges in its nodes refer to `spool`, so all
// three must come from the same reading of the archive.
void WriteArchiveTree(const ArchiveTree& tree, const ArchiveSpool& spool,
                      const std::string& archive, const TreeChoice& choice, DocumentSink& document,
                      ExportRun& run, ArchiveProgress& progress) {
    ArchiveWriter writer(tree, spool, archive, document, run, progress);
    if (choice.kind == SourceKind::Old) {
        writer.WriteOld(choice.node);
    } else {
        writer.WriteNew(choice.node);
    }
}

}  // namespace piko
