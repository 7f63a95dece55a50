// Export of PIKO's old format (0.94 and earlier): a tree information file (*.pkr), one folder a
// line indented by spaces, and beside it one item list file (*.pli) per folder of tagged lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document_sink.h"
#include "export_run.h"
#include "held_text.h"
#include "source_tree.h"

namespace piko {

// The whole export into `document`: one folder block per tree line, each followed by the pages
// of its item list file (one that is there but cannot be read is left out and noted in the run).
// Progress is the tree file's bytes consumed of its size. Raises ExportError when the tree file,
// or an item list once opened, cannot be read, and when a source is the document itself.
// The same walk over any source tree: `treeFile` is the tree file (`treePath` names it), its item
// lists are looked up in the source's top folder.
void WalkOldTree(SourceTree& source, SourceFile treeFile, std::string treePath,
                 DocumentSink& document, ExportRun& run);

void ExportOldData(const std::string& treeFile, DocumentSink& document, const SourceGuard& guard,
                   ExportRun& run);

// --- The rules behind it, on bytes of CP932 text. ---

struct TreeLine {
    std::int64_t level;
    std::string_view name;
};

// The level and the name of a tree line: one trailing "*" or "\" removed, the level from the
// first non-space character after position 1, the leading spaces taken off the name.
TreeLine ParseTreeLine(std::string_view line);

// The tree file's path up to and including its last "/"; empty when it has none.
std::string FolderPrefix(const std::string& treeFile);

// The names (without ".pli") under which a folder's item list file is looked for beside the tree
// file, in the order they are tried; the first that can be opened is the list.
std::vector<std::string> ItemListNames(std::string_view folderName);

// One page of an item list: the values its tag lines gave, without any document syntax. The
// title and the address are held until the record closes (a long one outside memory); the memo
// comes with the closing line and is that line's bytes, valid until the next line is read.
struct ItemRecord {
    HeldText title;
    HeldText address;
    std::string_view memo;

    PageRecord page() const;
};

// Reads the records of one item list file a line at a time. A record is complete at its "<COMM"
// line, and no later line can change it, so it is handed on then; a record the list ends in
// without its "<COMM" comes out at the end. Only the line being read is held whole in memory:
// a page whose title, address and memo are all long takes about the longest line's length.
class ItemListParser {
  public:
    // True when the line closed a record, which record() holds until the next Feed.
    bool Feed(std::string_view line);
    // True at the end of a list when a record was begun and never closed.
    bool HasOpenRecord() const { return begun_ && !closed_; }
    const ItemRecord& record() const { return record_; }
    // Starts the next file.
    void Reset();

  private:
    void Clear();
    ItemRecord& Current();

    ItemRecord record_;
    bool begun_ = false;   // a tag line has made the current record exist
    bool closed_ = false;  // record_ was closed by the last line fed
};

// The address that an "<OPTI" line with "Brows=" gives.
std::string_view OptionAddress(std::string_view line);

}  // namespace piko
