// Export of PIKO's new format (the beta versions): a tree information folder in which every
// folder of pages holds an "Item.dat" of TAB-separated page records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document_writer.h"
#include "export_run.h"
#include "file_system.h"
#include "folder_list.h"

namespace piko {

// The whole export, ending with the completion box: the scan, then the document. Raises
// ExportError when the document cannot be written, an item file cannot be read, or the document
// is one of the item files.
void ExportNewData(const std::string& treeFolder, DocumentWriter& document, ExportRun& run);

// What the scan of one export keeps besides the folder list.
struct FolderScan {
    FolderList& list;
    std::optional<fs::Identity> document;  // the existing document, which must not be read
};

// Adds the item folders below `folder` (at `depth`) to the list; a folder that cannot be opened
// adds nothing. Links to folders are followed, but never into a folder already on the path.
void CollectFolders(const std::string& folder, std::int64_t depth, FolderScan& scan);

// Appends the folder block of one entry, named after the last component of its path.
void WriteNewFolder(const std::string& folderPath, DocumentWriter& document, std::int64_t depth,
                    ExportRun& run);

// Appends one item block per line of an item file.
void ExportItemFile(const std::string& itemFile, DocumentWriter& document);

// The lines of one page record; nothing for an empty line. Missing fields count as empty.
std::optional<PageRecord> ParseItemLine(std::string_view line);

}  // namespace piko
