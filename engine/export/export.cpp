/*
 * Writes the tree a source names, on disk or inside an archive, as one document at the
 * destination. Both Export overloads choose between FromArchive and FromDisk, and each of these
 * hands its reader to Run, which opens the output, lets the reader fill the document, then flushes
 * and commits it. An ExportError passes through to the caller, while a stop request ends as a
 * summary.
 */
#include "export.h"

#include "archive_export.h"
#include "document_writer.h"
#include "export_run.h"
#include "new_piko.h"
#include "old_piko.h"
#include "output_file.h"
#include "source_resolution.h"

namespace piko {

namespace {

// One export into the destination, whatever reads the source: `read` fills the document.
template <typename Read>
ExportSummary Run(const std::string& destination, ExportObserver* observer, Read read) {
    ExportRun run(observer);
    ExportSummary summary;
    try {
        // Asked before the output is opened, so a stop already requested leaves the destination
        // alone.
        run.CheckStop();
        OutputFile file(destination, &run);
        DocumentWriter document(file);
        read(document, file, run);
        run.CheckStop();
        // Must come before Commit, so that the file is complete when it is put in place.
        document.Flush();
        // Asks to stop one last time, as one step with putting the document in place.
        file.Commit();
        // Taken only after Commit, so a stop raised there returns a summary without these counts.
        summary.folders = document.folders();
        summary.pages = document.pages();
    } catch (const ExportCancelled&) {
        // The output file has discarded the new document on its way out.
        summary.outcome = ExportOutcome::Cancelled;
        return summary;
    }
    summary.inexactFolders = std::move(run.inexactFolders());
    summary.unreadable = std::move(run.unreadable());
    summary.foldersWithoutItems = std::move(run.foldersWithoutItems());
    return summary;
}

ExportSummary FromArchive(const ArchiveSource& archive, std::optional<SourceKind> kind,
                          const std::string& destination, ExportObserver* observer) {
    return Run(destination, observer,
               [&](DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
                   ExportArchiveData(archive, kind, document, guard, run);
               });
}

ExportSummary FromDisk(SourceKind kind, const std::string& source, const std::string& destination,
                       ExportObserver* observer) {
    // Comes before Run, so a false archive is refused before any output is opened.
    RefuseFalseArchive(source);
    return Run(destination, observer,
               [&](DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
                   if (kind == SourceKind::Old) {
                       ExportOldData(source, document, guard, run);
                   } else {
                       ExportNewData(source, document, guard, run);
                   }
               });
}

}  // namespace

ExportSummary Export(std::optional<SourceKind> kind, const std::string& source,
                     const std::string& destination, ExportObserver* observer) {
    if (const std::optional<ArchiveSource> archive = FindArchive(source)) {
        return FromArchive(*archive, kind, destination, observer);
    }
    // Outside an archive the caller must give the kind: value() throws std::bad_optional_access
    // when it is empty.
    return FromDisk(kind.value(), source, destination, observer);
}

ExportSummary Export(const ResolvedSource& source, const std::string& destination,
                     ExportObserver* observer) {
    // Trusts the earlier resolution instead of calling FindArchive again.
    if (source.where == ResolvedSource::Where::Archive) {
        return FromArchive(ArchiveSource{source.path, source.inside}, source.kind, destination,
                           observer);
    }
    return FromDisk(source.kind.value(), source.path, destination, observer);
}

}  // namespace piko
