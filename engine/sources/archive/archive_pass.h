// The passes over an archive. The first takes every header into the tree of names, checked, and
// the data of the PIKO files the tree may need into the spool; everything else is passed over.
// Which tree is needed is known only after the last header, so the data kept on speculation is
// bounded (kSpeculativeData): what does not fit is deferred, and a second pass, after the choice
// of the tree, reads the deferred entries the tree needs and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive_progress.h"
#include "archive_reader.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "export_run.h"
#include "export_types.h"

namespace piko {

// Bytes of PIKO files kept before the tree is known to need them. An archive's files that no
// tree needs (a copy of a large item list beside the tree) cost no more than this in the
// temporary folder; a tree of more data than this is read in two passes.
inline constexpr std::uint64_t kSpeculativeData = 64 * 1024 * 1024;

// Reads the whole archive into `tree` and `spool`; `insideKeys` are the NameKeys of the path
// inside the archive (empty for none); `kind`, when given, is the only format the data may be
// of. The reader is used on a thread of its own meanwhile, and `run` is asked whether to stop
// while the pass waits for it. Raises ExportError for a name or an entry that is not safe to
// read. Returns an entry that looked like an archive (empty when none did), for the message when
// no tree is found.
std::string ReadArchive(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                        const std::vector<std::string>& insideKeys, std::optional<SourceKind> kind,
                        ArchiveProgress& progress, ExportRun& run);

// The second pass: keeps the data of the deferred files `needed` (nodes of `tree`), every one of
// them. Raises ExportError (ArchiveDamaged) when one of them is not found again.
void ReadDeferred(ArchiveReader& reader, ArchiveTree& tree, ArchiveSpool& spool,
                  const std::unordered_set<ArchiveTree::Index>& needed, ArchiveProgress& progress,
                  ExportRun& run);

}  // namespace piko
