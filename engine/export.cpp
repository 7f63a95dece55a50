#include "export.h"

#include "archive_export.h"
#include "document_writer.h"
#include "export_run.h"
#include "new_piko.h"
#include "old_piko.h"
#include "output_file.h"

namespace piko {

ExportSummary Export(std::optional<SourceKind> kind, const std::string& source,
                     const std::string& destination, ExportObserver* observer) {
    const std::optional<ArchiveSource> archive = FindArchive(source);
    if (!archive) RefuseFalseArchive(source);
    ExportRun run(observer);
    ExportSummary summary;
    try {
        run.CheckStop();
        OutputFile file(destination, &run);
        DocumentWriter document(file);
        if (archive) {
            ExportArchiveData(*archive, kind, document, file, run);
        } else if (kind.value() == SourceKind::Old) {
            ExportOldData(source, document, file, run);
        } else {
            ExportNewData(source, document, file, run);
        }
        run.CheckStop();
        document.Flush();
        // Asks to stop one last time, as one step with putting the document in place.
        file.Commit();
        summary.folders = document.folders();
        summary.pages = document.pages();
    } catch (const ExportCancelled&) {
        // The output file has discarded the new document on its way out.
        summary.outcome = ExportOutcome::Cancelled;
        return summary;
    }
    summary.inexactFolders = std::move(run.inexactFolders());
    summary.unreadable = std::move(run.unreadable());
    return summary;
}

}  // namespace piko
