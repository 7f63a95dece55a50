// Export of PIKO's new format (the beta versions): a tree information folder in which every
// folder of pages holds an "Item.dat" of TAB-separated page records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document_sink.h"
#include "export_run.h"
#include "source_tree.h"

namespace piko {

// The whole export: the scan of every folder below the tree information folder (not through
// links to folders, and never into a folder already on its own path; a folder that cannot be
// opened adds nothing and is noted in the run), then the document's header, then each item
// folder's block and pages in tree order. Raises ExportError when a folder cannot be listed or
// an item file cannot be read, when a folder the scan found was replaced before it was read, when
// the program runs out of descriptors, and when the document is one of the PIKO files (refused
// during the scan, before anything is written, wherever the listings show it).
// The same walk over any source tree, from its top folder: the scan of every folder, then the
// document's header, then each item folder's block and pages in tree order.
void WalkNewTree(SourceTree& source, DocumentSink& document, ExportRun& run);

void ExportNewData(const std::string& treeFolder, DocumentSink& document, const SourceGuard& guard,
                   ExportRun& run);

// The page of one line of an item file; nothing for an empty line. Missing fields count as empty.
std::optional<PageRecord> ParseItemLine(std::string_view line);

}  // namespace piko
