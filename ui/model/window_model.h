// What the main window decides, apart from any toolkit: the format and what it clears, what a
// picker's or a drop's path fills in, the checks of Run with their boxes, the ".fk" extension, the
// overwrite question, and what is told after an export. A front end (the Qt window, or another)
// lays out the controls, wires them to these operations and shows what the model asks of it
// through a WindowView. Paths are bytes, exactly as the file system names them; texts are UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export.h"
#include "export_report.h"
#include "message_box.h"
#include "source_resolution.h"

namespace piko {

// One box: its text, title, style and extras (UTF-8).
struct WindowMessage {
    std::string text;
    std::string title;
    MessageStyle style = MessageStyle::Information;
    MessageExtras extras{};
};

// What a front end shows and asks on the model's behalf.
class WindowView {
  public:
    virtual ~WindowView() = default;
    // The format's controls together: the check marks, the list's item and the source caption.
    virtual void ShowFormat(SourceKind kind) = 0;
    // The source and destination boxes, as paths (bytes). A front end that shows a path it cannot
    // display exactly gives back the bytes it was set to for as long as the box is unchanged.
    virtual std::string SourceText() const = 0;
    virtual void SetSourceText(const std::string& path) = 0;
    virtual std::string DestinationText() const = 0;
    virtual void SetDestinationText(const std::string& path) = 0;
    // A modal box; a question's answer, Ok for the others.
    virtual MessageAnswer ShowBox(const WindowMessage& message) = 0;
    // Which of several trees to export: `container` is the archive (or the folder) that holds
    // them and `parts` each tree's part inside it, as the user reads them. The index of the one
    // chosen, or nothing for a cancel.
    virtual std::optional<std::size_t> ChooseTree(const std::string& container, bool archive,
                                                  const std::vector<std::string>& parts) = 0;
};

// The one judgement of a source the window makes: the source resolved in the selected format
// (ResolveSource, or a table in tests).
using SourceResolver =
    std::function<SourceResolution(const std::string&, std::optional<SourceKind>)>;

// A file type offered by a picker: the text shown and the patterns, separated by spaces.
struct PickerFilter {
    std::string description;
    std::string pattern;
    bool operator==(const PickerFilter&) const = default;
};

// The picker the source Browse button opens in the selected format.
struct SourcePicker {
    enum class Kind { Folder, OpenFile };
    Kind kind = Kind::Folder;
    std::string title;  // the folder browser's instruction
    int flags = 0;      // the folder browser's option bits
    // The folder browser: the files it offers beside the folders. The open dialog: its types,
    // the first selected.
    std::vector<PickerFilter> filters;
};

// The archives the pickers offer: every name ending the export knows archives by.
PickerFilter ArchiveFilter();
// The destination's save dialog.
PickerFilter DocumentFilter();

// The path with ".fk" appended unless its last three characters, with the ASCII letters
// lower-cased, are ".fk". A path shorter than that always gets the extension.
std::string WithDocumentExtension(std::string_view path);

// One export for the front end to run: the source as resolved, never probed again.
struct ExportRequest {
    ResolvedSource source;
    std::string destination;
    bool operator==(const ExportRequest&) const = default;
};

// The two boxes a drop may land on.
enum class DropBox { Source, Destination };

class WindowModel {
  public:
    explicit WindowModel(WindowView& view, SourceResolver resolve = ResolveSource);

    SourceKind Format() const { return format_; }

    // A format chosen in the menu: its state, with the source box emptied, also when it was
    // already selected.
    void SelectFormat(SourceKind kind);
    // An item chosen in the list: 0 the new format, 1 the old one; anything else changes nothing.
    void SelectListItem(int index);

    SourcePicker SourcePickerFor() const;
    // A path from the source picker (empty for a cancel): filled in, or a warning.
    void TakePickedSource(const std::string& path);
    // A path from the save dialog (empty for a cancel): filled in with its extension.
    void TakePickedDestination(const std::string& path);
    // A local path dropped on a box: filled in as the picker's would be, or a box that says why
    // it cannot be used. Never silence.
    void TakeDrop(DropBox box, const std::string& path);

    // Run: the checks, the extension and the overwrite question, and for a folder of several
    // trees the chooser; the export to start, or nothing when a box has ended the action.
    std::optional<ExportRequest> Run();
    // An export has ended: the tree chosen among several of an archive, to be exported next, or
    // nothing once the outcome has been told.
    std::optional<ExportRequest> ExportEnded(const ExportReport& report);

  private:
    void Warn(const std::string& text);
    void Fail(const std::string& text);
    // The text of a source the window cannot use, the resolution's own or the check's.
    std::string RefusalOf(const SourceResolution& resolution) const;
    void TakeNewSource(const std::string& path, const SourceResolution& resolution);
    std::optional<ResolvedSource> ChooseAmong(const SourceResolution& resolution);

    WindowView& view_;
    SourceResolver resolve_;
    SourceKind format_ = SourceKind::New;
    // Of the last export started, for a tree chosen afterwards.
    std::string lastDestination_;
    std::string lastContainer_;  // the archive, as the user reads it
};

// The completion box of a report: the text, the counts and notes under it, and the folders and
// files one a line in its details.
WindowMessage MessageOf(const ExportReport& report);

}  // namespace piko
