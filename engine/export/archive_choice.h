// Which tree of an archive an export reads: the one the path inside names, or the one the
// archive's content makes the only answer.
#pragma once

#include <optional>
#include <string>

#include "archive_export.h"
#include "archive_progress.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "export_run.h"
#include "export_types.h"

namespace piko {

struct TreeChoice {
    SourceKind kind;
    ArchiveTree::Index node;  // the tree file (old format) or the tree information folder (new)
};

// Raises ExportError (an archive's operation) when the path inside names nothing there, or when the
// archive holds no tree (of `kind`, when given) or several (listed as ready sources).
TreeChoice ChooseTree(const ArchiveTree& tree, const ArchiveSpool& spool, ExportRun& run,
                      ArchiveProgress& progress, const ArchiveSource& source,
                      std::optional<SourceKind> kind, const std::string& nestedArchive);

}  // namespace piko
