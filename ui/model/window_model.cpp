#include "window_model.h"

#include <utility>

#include "archive_names.h"
#include "console_text.h"
#include "cp932.h"
#include "file_probes.h"
#include "file_system.h"

namespace piko {

namespace {

const char* const kSpecify = "ファイルまたはフォルダを指定してください。";
const char* const kNoFolder = "エクスポートするフォルダが見つかりません。";
const char* const kNoTreeFile = "PIKOツリー情報ファイルが見つかりません。";
const char* const kWrongFolder = "エクスポートするフォルダが間違っています。";
const char* const kFolderIsNoTreeFile = "フォルダはPIKOツリー情報ファイルとして使えません。";
const char* const kFolderIsNoDocument = "フォルダはFennickファイルとして使えません。";
const char* const kNothingThere = "ドロップされたファイルまたはフォルダが見つかりません: ";

// The folder browser's option bits: do not go below the domain. It also offers folders without a
// local path, for which the browser returns nothing.
constexpr int kBrowseFlags = 2;

using Problem = SourceResolution::Problem;

// Each tree's part inside the archive or folder that holds them, as the user reads it.
std::vector<std::string> PartsInside(const std::string& container,
                                     const std::vector<std::string>& shown) {
    const std::string prefix = container + "/";
    std::vector<std::string> parts;
    for (const std::string& source : shown) {
        const bool inside = source.size() > prefix.size() && source.starts_with(prefix);
        parts.push_back(inside ? source.substr(prefix.size()) : source);
    }
    return parts;
}

bool InArchive(const SourceResolution& resolution) {
    return resolution.source && resolution.source->where == ResolvedSource::Where::Archive;
}

}  // namespace

PickerFilter ArchiveFilter() {
    std::string patterns;
    for (const std::string_view ending : ArchiveNameEndings()) {
        if (!patterns.empty()) patterns += ' ';
        patterns += '*';
        patterns += ending;
    }
    return {"アーカイブ(" + patterns + ")", patterns};
}

PickerFilter DocumentFilter() { return {"Fennickファイル(*.fk)", "*.fk"}; }

std::string WithDocumentExtension(std::string_view path) {
    // The last three bytes are the last three characters whenever they spell ".fk": neither a
    // UTF-8 nor a CP932 character ends in "." as a second byte.
    std::string last(path.substr(path.size() >= 3 ? path.size() - 3 : 0));
    for (char& c : last) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string result(path);
    if (last != ".fk") result += ".fk";
    return result;
}

WindowMessage MessageOf(const ExportReport& report) {
    WindowMessage message{report.text, report.title, report.style, {}};
    MessageExtras& extras = message.extras;
    extras.informativeText = report.counts;
    for (const std::string* note :
         {&report.inexactNote, &report.unreadableNote, &report.withoutItemsNote}) {
        if (note->empty()) continue;
        if (!extras.informativeText.empty()) extras.informativeText += "\n";
        extras.informativeText += *note;
    }
    extras.details = report.DetailsText();
    return message;
}

WindowModel::WindowModel(WindowView& view, SourceResolver resolve)
    : view_(view), resolve_(resolve ? std::move(resolve) : SourceResolver(ResolveSource)) {}

void WindowModel::Warn(const std::string& text) {
    view_.ShowBox({text, "警告", MessageStyle::Exclamation, {}});
}

void WindowModel::Fail(const std::string& text) {
    view_.ShowBox({text, "エラー", MessageStyle::Error, {}});
}

void WindowModel::SelectFormat(SourceKind kind) {
    format_ = kind;
    view_.ShowFormat(kind);
    // The destination is never touched by a change of format.
    view_.SetSourceText("");
}

void WindowModel::SelectListItem(int index) {
    if (index == 0) SelectFormat(SourceKind::New);
    if (index == 1) SelectFormat(SourceKind::Old);
}

SourcePicker WindowModel::SourcePickerFor() const {
    if (format_ == SourceKind::New) {
        return {SourcePicker::Kind::Folder,
                "エクスポートするフォルダを選択してください。",
                kBrowseFlags,
                {ArchiveFilter()}};
    }
    return {SourcePicker::Kind::OpenFile,
            "",
            0,
            {{"PIKOツリー情報ファイル(*.pkr)", "*.pkr"}, ArchiveFilter()}};
}

std::string WindowModel::RefusalOf(const SourceResolution& resolution) const {
    const std::optional<ExportReport> report = ReportOfResolution(resolution);
    return report ? report->text : std::string(kWrongFolder);
}

// The open dialog has already accepted only an existing file. A folder for the new format must
// hold an item file itself, or trees below it (the chooser follows at Run); a file from the
// folder browser must be an archive, which the export looks into for the tree of the format.
void WindowModel::TakePickedSource(const std::string& path) {
    if (path.empty()) return;
    if (format_ == SourceKind::Old) {
        view_.SetSourceText(path);
        return;
    }
    TakeNewSource(path, resolve_(path, format_));
}

void WindowModel::TakeNewSource(const std::string& path, const SourceResolution& resolution) {
    const bool treesBelow =
        resolution.problem == Problem::SeveralTrees ||
        (resolution.source && resolution.folder && resolution.source->path != path);
    if (InArchive(resolution) || resolution.ownItemFile || treesBelow) {
        view_.SetSourceText(path);
        return;
    }
    const bool told =
        resolution.problem == Problem::NotAFile || resolution.problem == Problem::OtherFormat;
    Warn(told ? RefusalOf(resolution) : std::string(kWrongFolder));
}

void WindowModel::TakePickedDestination(const std::string& path) {
    if (path.empty()) return;
    view_.SetDestinationText(WithDocumentExtension(path));
}

// A drop may bring what no picker returns: nothing at all, a pipe, a folder in the old format, a
// folder for the document. Each is refused with a box that says why.
void WindowModel::TakeDrop(DropBox box, const std::string& path) {
    if (path.empty()) return;
    if (box == DropBox::Destination) {
        // Asked of the file system's door, which reads the path as the engine does (UTF-8 on
        // Windows, where the standard library would read it in the ANSI code page).
        const std::optional<fs::Entry> entry = fs::Look(path);
        if (entry && entry->kind == fs::Kind::Folder) {
            Warn(kFolderIsNoDocument);
            return;
        }
        TakePickedDestination(path);
        return;
    }
    const SourceResolution resolution = resolve_(path, format_);
    if (resolution.problem == Problem::NotFound) {
        Warn(kNothingThere + cp932::ForDisplay(path));
        return;
    }
    if (resolution.problem == Problem::NotAFile) {
        Warn(RefusalOf(resolution));
        return;
    }
    if (format_ == SourceKind::New) {
        TakeNewSource(path, resolution);
    } else if (resolution.folder) {
        Warn(kFolderIsNoTreeFile);
    } else {
        view_.SetSourceText(path);
    }
}

std::optional<ResolvedSource> WindowModel::ChooseAmong(const SourceResolution& resolution) {
    const std::string container = VisibleControls(resolution.display);
    std::vector<std::string> shown;
    for (const SourceCandidate& candidate : resolution.candidates) {
        shown.push_back(VisibleControls(candidate.display));
    }
    const std::optional<std::size_t> index =
        view_.ChooseTree(container, false, PartsInside(container, shown));
    if (!index || *index >= resolution.candidates.size()) return std::nullopt;
    // The tree is exported by its bytes, a name in Windows bytes too.
    const SourceCandidate& chosen = resolution.candidates[*index];
    view_.SetSourceText(chosen.source);
    ResolvedSource source;
    source.kind = chosen.kind;
    source.path = chosen.source;
    source.display = chosen.display;
    return source;
}

std::optional<ExportRequest> WindowModel::Run() {
    const std::string source = view_.SourceText();
    const std::string typed = view_.DestinationText();
    // Compared with the empty text exactly: only spaces is not empty.
    if (source.empty() || typed.empty()) {
        Fail(kSpecify);
        return std::nullopt;
    }
    const SourceResolution resolution = resolve_(source, format_);
    if (format_ == SourceKind::New && resolution.problem == Problem::NotFound) {
        Fail(kNoFolder);
        return std::nullopt;
    }
    if (format_ == SourceKind::Old &&
        (resolution.problem == Problem::NotFound || resolution.folder)) {
        Fail(kNoTreeFile);
        return std::nullopt;
    }
    if (resolution.problem != Problem::None && resolution.problem != Problem::SeveralTrees) {
        Fail(RefusalOf(resolution));
        return std::nullopt;
    }
    // The box keeps what the user typed; only the export sees the extension.
    const std::string destination = WithDocumentExtension(typed);
    if (FileExists(destination)) {
        const std::string question =
            cp932::ForDisplay(destination) + " ファイルは既に存在します。\r\n上書きしますか?";
        // Only a plain Yes overwrites.
        if (view_.ShowBox({question, "上書き確認", MessageStyle::YesNoDefaultNo, {}}) !=
            MessageAnswer::Yes) {
            return std::nullopt;
        }
    }
    std::optional<ResolvedSource> resolved = resolution.source;
    if (resolution.problem == Problem::SeveralTrees) resolved = ChooseAmong(resolution);
    if (!resolved) return std::nullopt;
    lastDestination_ = destination;
    lastContainer_ = InArchive(resolution) ? VisibleName(resolved->path) : std::string();
    return ExportRequest{*resolved, destination};
}

std::optional<ExportRequest> WindowModel::ExportEnded(const ExportReport& report) {
    // An archive of several trees: the user picks one, which is then exported.
    if (!report.candidates.empty()) {
        const std::optional<std::size_t> index =
            view_.ChooseTree(lastContainer_, true, PartsInside(lastContainer_, report.candidates));
        if (!index || *index >= report.candidates.size()) return std::nullopt;
        const std::string& chosen = report.candidates[*index];
        view_.SetSourceText(chosen);
        const SourceResolution resolution = resolve_(chosen, format_);
        if (!resolution.source) {
            Fail(RefusalOf(resolution));
            return std::nullopt;
        }
        return ExportRequest{*resolution.source, lastDestination_};
    }
    view_.ShowBox(MessageOf(report));
    return std::nullopt;
}

}  // namespace piko
