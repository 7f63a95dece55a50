#include "export.h"

#include "document_writer.h"
#include "export_run.h"
#include "new_piko.h"
#include "old_piko.h"

namespace piko {

ExportSummary Export(SourceKind kind, const std::string& source, const std::string& destination,
                     ExportObserver* observer) {
    ExportRun run(observer);
    ExportSummary summary;
    try {
        run.CheckStop();
        DocumentWriter document(destination);
        if (kind == SourceKind::Old) {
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
    summary.unreadable = std::move(run.unreadable());
    return summary;
}

}  // namespace piko
