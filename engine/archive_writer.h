// The document of the tree chosen in an archive, written in document order from the spool by the
// rules of the export from disk: the same parsers, the same folder order and names.
#pragma once

#include <string>

#include "archive_choice.h"
#include "archive_progress.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "document_sink.h"
#include "export_run.h"

namespace piko {

// `archive` is the archive's path, which begins every path in messages and the summary. Raises
// ArchiveError for a tree file whose item lists would lie outside its folder.
void WriteArchiveTree(const ArchiveTree& tree, const ArchiveSpool& spool,
                      const std::string& archive, const TreeChoice& choice, DocumentSink& document,
                      ExportRun& run, ArchiveProgress& progress);

}  // namespace piko
