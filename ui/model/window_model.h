// What the main window decides, apart from any toolkit: the format and what it clears, what a
// picker's or a drop's path fills in, the checks of Run with their boxes, the ".fk" extension, the
// overwrite question, and what is told after an export. A front end (the Qt window, or another)
// lays out the controls, wires them to these operations and shows what the model asks of it
// through a WindowView. Paths are bytes, exactly as the file system names them; texts are UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export.h"
#include "export_report.h"
#include "message_box.h"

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
    // Which of several trees to export (sources as the user reads them); nothing for a cancel.
    virtual std::optional<std::string> ChooseTree(const std::vector<std::string>& candidates) = 0;
};

// What the window must know of a source before an export: the one judgement of a source that
// the model makes, in one place.
struct SourceFacts {
    bool archive = false;        // an archive, or a path inside one, that the export looks into
    bool folderOrFile = false;   // a folder or a file that is not hidden (the new format's check)
    bool readableFile = false;   // a file that can be opened for reading (the old format's)
    bool folder = false;         // a folder (a hidden one too)
    bool holdsItemFile = false;  // a folder that holds an Item.dat of its own
};
SourceFacts JudgeSource(const std::string& path);
using SourceJudge = std::function<SourceFacts(const std::string&)>;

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

// One export for the front end to run.
struct ExportRequest {
    SourceKind kind = SourceKind::New;
    std::string source;
    std::string destination;
    bool operator==(const ExportRequest&) const = default;
};

// The two boxes a drop may land on.
enum class DropBox { Source, Destination };

class WindowModel {
  public:
    explicit WindowModel(WindowView& view, SourceJudge judge = JudgeSource);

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

    // Run: the checks, the extension and the overwrite question; the export to start, or nothing
    // when a box has ended the action.
    std::optional<ExportRequest> Run();
    // An export has ended: the tree chosen among several, to be exported next, or nothing once
    // the outcome has been told.
    std::optional<ExportRequest> ExportEnded(const ExportReport& report);

  private:
    void Warn(const std::string& text);
    void Fail(const std::string& text);

    WindowView& view_;
    SourceJudge judge_;
    SourceKind format_ = SourceKind::New;
    std::string lastDestination_;  // of the last export started, for a tree chosen afterwards
};

// The completion box of a report: the text, the counts and notes under it, and the folders and
// files one a line in its details.
WindowMessage MessageOf(const ExportReport& report);

}  // namespace piko
