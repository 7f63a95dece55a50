// Export straight from an archive (ZIP, LZH, 7z, tar), in either format, without unpacking it:
// one pass over the archive reads every header and keeps the data of the PIKO files (Item.dat,
// *.pkr, *.pli) in a spool; then the tree is chosen and written in document order from the spool,
// by the same rules as a tree on disk.
#pragma once

#include <optional>
#include <string>

#include "document_sink.h"
#include "export_run.h"
#include "export_types.h"

namespace piko {

// A source that names an archive: the archive file, and the path inside it ("/"-separated, as
// typed; empty for the archive itself).
struct ArchiveSource {
    std::string archive;
    std::string inside;
};

// The archive a source names: the longest leading part of it, up to a "/", that is an existing
// file with an archive's content. Nothing when the source is anything else (a folder, a tree
// file, a missing path).
std::optional<ArchiveSource> FindArchive(const std::string& source);

// Raises ExportError (NotAnArchive, SplitArchivePiece) for a file that FindArchive found no
// archive in although its name says it is one (".zip", ".7z", ".tar.gz", ...): such a file is
// never read as a tree file. Returns for any other source.
void RefuseFalseArchive(const std::string& source);

// The whole export of a tree in the archive. Without an inside path the tree is found: in the
// archive's root, or in its one folder when the root holds nothing else, one *.pkr decides for
// the old format; otherwise the one folder above all the Item.dat folders; `kind`, when given,
// takes only trees of that format. Raises ExportError (an archive's operation) for an archive that
// cannot be read safely, or when it holds no tree or several (their sources listed); ExportError
// when the archive cannot be read or is the document.
void ExportArchiveData(const ArchiveSource& source, std::optional<SourceKind> kind,
                       DocumentSink& document, const SourceGuard& guard, ExportRun& run);

}  // namespace piko
