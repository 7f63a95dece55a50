#include "export.h"

#include "archive_export.h"
#include "document_writer.h"
#include "export_run.h"
#include "new_piko.h"
#include "old_piko.h"

namespace piko {

ExportSummary Export(std::optional<SourceKind> kind, const std::string& source,
                     const std::string& destination, ExportObserver* observer) {
    const std::optional<ArchiveSource> archive = FindArchive(source);
    ExportRun run(observer);
    ExportSummary summary;
    try {
        run.CheckStop();
        DocumentWriter document(destination);
        if (archive) {
            ExportArchiveData(*archive, kind, document, document, run);
        } else if (kind.value() == SourceKind::Old) {
            ExportOldData(source, document, document, run);
        } else {
            ExportNewData(source, document, document, run);
        }
        // The last chance to stop: after the commit the destination holds the new document.
        run.CheckStop();
        document.Commit();
        summary.folders = document.folders();
        summary.pages = document.pages();
    } catch (const ExportCancelled&) {
        // The writer has discarded the new document on its way out.
        summary.outcome = ExportOutcome::Cancelled;
        return summary;
    }
    summary.inexactFolders = std::move(run.inexactFolders());
    return summary;
}

}  // namespace piko
