// The one mapping from an export's outcome to what the user is told, shared by the command line
// and the window: the box's style, title and text, the counts, the folders whose names were
// written with "?", the files and folders left out because they could not be read, and the text
// of every error. Every failure of the export, whatever it is, ends here as a report. Names are
// shown in UTF-8 with their control characters escaped (VisibleControls).
#pragma once

#include <string>
#include <vector>

#include "export.h"
#include "export_error.h"
#include "message_box.h"
#include "source_resolution.h"

namespace piko {

struct ExportReport {
    ExportOutcome outcome = ExportOutcome::Completed;  // of a failed export too: not Cancelled
    bool failed = false;                               // the export raised an error
    int exitStatus = 0;                                // for the command line
    MessageStyle style = MessageStyle::Information;
    std::string title;   // "完了", "中止" or "エラー"
    std::string text;    // "エクスポートしました｡", ...
    std::string counts;  // what was exported (completed exports only), one sentence
    // When folder names were written with "?": a sentence saying so, and the folders' paths.
    std::string inexactNote;
    std::vector<std::string> inexactFolders;
    // The sources the user may name instead, when an archive holds several trees (as the user
    // reads them, UTF-8): one a line, ready to copy.
    std::vector<std::string> candidates;
    // When files or folders could not be read and were left out: a sentence saying so, and one
    // entry each, its path and the reason.
    std::string unreadableNote;
    std::vector<std::string> unreadable;
    // New format: when folders without an Item.dat were left out while folders below them were
    // written: a sentence saying so, and the folders' paths.
    std::string withoutItemsNote;
    std::vector<std::string> foldersWithoutItems;
    // One "警告: ..." line per such folder or file, for the command line's standard error.
    std::vector<std::string> WarningLines() const;
    // The completion box's details: each of the lists above under its own heading.
    std::string DetailsText() const;
};

// Runs the export and reports its outcome; never raises. No kind: the source is an archive,
// whose content says the format.
ExportReport RunExport(std::optional<SourceKind> kind, const std::string& source,
                       const std::string& destination, ExportObserver* observer = nullptr);

// The same for a resolved source.
ExportReport RunResolvedExport(const ResolvedSource& source, const std::string& destination,
                               ExportObserver* observer = nullptr);

// The report of a source that could not be resolved (nothing when it was): not found (status 2),
// no PIKO data, several trees (listed as candidates), the other format, or a file for the new
// format.
std::optional<ExportReport> ReportOfResolution(const SourceResolution& resolution);

// The report of a summary the export returned.
ExportReport ReportOf(const ExportSummary& summary);

// The text for the user (UTF-8, one line): what failed, the path and the reason, in Japanese.
std::string DescribeExportError(const ExportError& error);
// The same in the system's terms (English), for logs and failing checks.
std::string TechnicalText(const ExportError& error);
// A cause in Japanese, as the texts above give it in parentheses.
std::string JapaneseReason(const fs::Error& cause);

}  // namespace piko
