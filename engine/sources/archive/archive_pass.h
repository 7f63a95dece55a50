// The one pass over an archive: every header into the tree of names, checked; the data of every
// PIKO file (and of the file an inside path names) into the spool; everything else passed over.
#pragma once

#include <string>
#include <vector>

#include "archive_progress.h"
#include "archive_reader.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "export_run.h"

namespace piko {

// Reads the whole archive into `tree` and `spool`; `insideKeys` are the NameKeys of the path
// inside the archive (empty for none). The reader is used on a thread of its own meanwhile, and
// `run` is asked whether to stop while the pass waits for it. Raises ArchiveError for a name or
// an entry that is not safe to read. Returns an entry that looked like an archive (empty when
// none did), for the message when no tree is found.
std::string ReadArchive(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                        const std::vector<std::string>& insideKeys, ArchiveProgress& progress,
                        ExportRun& run);

}  // namespace piko
