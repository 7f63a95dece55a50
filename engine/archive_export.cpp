/*
 * Splits a source into an archive and a path inside it, and runs the export of such a source.
 * ExportArchiveData reads the archive once into a tree and a spool, then chooses the tree and
 * writes it from these two alone.
 */
#include "archive_export.h"

#include <algorithm>

#include "archive_choice.h"
#include "archive_names.h"
#include "archive_pass.h"
#include "archive_reader.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "archive_writer.h"
#include "export_error.h"
#include "file_system.h"

namespace piko {

std::optional<ArchiveSource> FindArchive(const std::string& source) {
    std::size_t end = source.size();
    // Prefixes are tried from the longest, and the first that exists decides. For d/a.zip/x/y
    // these are the whole, d/a.zip/x and d/a.zip, which gives "d/a.zip" and "x/y". An existing
    // folder ends the search, whatever its name.
    while (end > 0) {
        const std::string prefix = source.substr(0, end);
        if (const auto entry = fs::Look(prefix)) {
            if (entry->kind != fs::Kind::File || !IsArchive(prefix)) return std::nullopt;
            // Steps over the slash; the limit leaves an empty inside path when the source is the
            // archive itself.
            const std::size_t rest = std::min(end + 1, source.size());
            return ArchiveSource{prefix, source.substr(rest)};
        }
        const std::size_t slash = source.rfind('/', end - 1);
        if (slash == std::string::npos) break;
        end = slash;
        while (end > 0 && source[end - 1] == '/') --end;
    }
    return std::nullopt;
}

void RefuseFalseArchive(const std::string& source) {
    const auto entry = fs::Look(source);
    if (!entry || entry->kind != fs::Kind::File || !LooksLikeArchive(LastName(source))) return;
    fs::OpenedFile file = fs::OpenFile(source);
    if (!file.fd) return;  // told as the file it is
    // The library says what it finds: no archive, a piece of a split one, a damaged one.
    ArchiveReader reader(std::move(file.fd), source, nullptr);
    // From the opened file on there is no normal return, so a readable archive with a usual ending
    // is refused here too.
    throw ExportError::InArchive(ExportError::Operation::NotAnArchive, source, std::string());
}

void ExportArchiveData(const ArchiveSource& source, std::optional<SourceKind> kind,
                       DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
    fs::OpenedFile file = fs::OpenFile(source.archive);
    if (!file.fd) throw ExportError(ExportError::Operation::ReadSource, source.archive, file.error);
    // Compares the identity of the opened file, so another path to the document is recognised, and
    // before anything is written.
    if (guard.IsDocument(file.entry.identity)) {
        throw ExportError(ExportError::Operation::SourceIsDestination, source.archive, 0);
    }
    ArchiveProgress progress(run, file.entry.size);
    progress.Read(0);
    ArchiveTree tree;
    ArchiveSpool spool;
    std::string nested;
    {
        ArchiveReader reader(std::move(file.fd), source.archive, &run);
        nested = ReadArchive(reader, tree, spool, Keys(Names(source.inside)), progress, run);
    }
    const TreeChoice choice = ChooseTree(tree, source, kind, nested);
    // Needs the final spool size, and must come before the first Written, which takes a kept size
    // of 0 as everything replayed.
    progress.StartWriting(spool.size());
    WriteArchiveTree(tree, spool, source.archive, choice, document, run, progress);
}

}  // namespace piko
