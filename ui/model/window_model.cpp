#include "window_model.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "archive_export.h"
#include "archive_names.h"
#include "cp932.h"
#include "file_probes.h"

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

}  // namespace

SourceFacts JudgeSource(const std::string& path) {
    SourceFacts facts;
    if (path.empty()) return facts;
    facts.archive = FindArchive(path).has_value();
    facts.folderOrFile = ExistsAsFolder(path);
    facts.readableFile = FileExists(path);
    std::error_code ignored;
    facts.folder = std::filesystem::is_directory(path, ignored);
    facts.holdsItemFile = facts.folder && FileExists(path + "/" + std::string(kItemFileName));
    return facts;
}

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

WindowModel::WindowModel(WindowView& view, SourceJudge judge)
    : view_(view), judge_(judge ? std::move(judge) : SourceJudge(JudgeSource)) {}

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

// The open dialog has already accepted only an existing file; a folder must hold an item file
// itself (the export finds the rest), and a file from the folder browser must be an archive, which
// the export looks into for the tree of the selected format.
void WindowModel::TakePickedSource(const std::string& path) {
    if (path.empty()) return;
    const SourceFacts facts = judge_(path);
    if (!facts.archive && format_ == SourceKind::New && !facts.holdsItemFile) {
        Warn(kWrongFolder);
        return;
    }
    view_.SetSourceText(path);
}

void WindowModel::TakePickedDestination(const std::string& path) {
    if (path.empty()) return;
    view_.SetDestinationText(WithDocumentExtension(path));
}

// A drop may bring what no picker returns: nothing at all, a folder in the old format, a folder
// for the document. Each is refused with a box that says why.
void WindowModel::TakeDrop(DropBox box, const std::string& path) {
    if (path.empty()) return;
    const SourceFacts facts = judge_(path);
    if (box == DropBox::Destination) {
        if (facts.folder) {
            Warn(kFolderIsNoDocument);
            return;
        }
        TakePickedDestination(path);
        return;
    }
    if (!facts.archive && !facts.folder && !facts.readableFile) {
        Warn(kNothingThere + cp932::ForDisplay(path));
        return;
    }
    if (format_ == SourceKind::Old && !facts.archive && !facts.readableFile) {
        Warn(kFolderIsNoTreeFile);
        return;
    }
    TakePickedSource(path);
}

std::optional<ExportRequest> WindowModel::Run() {
    const std::string source = view_.SourceText();
    const std::string typed = view_.DestinationText();
    // Compared with the empty text exactly: only spaces is not empty.
    if (source.empty() || typed.empty()) {
        Fail(kSpecify);
        return std::nullopt;
    }
    const SourceFacts facts = judge_(source);
    if (!facts.archive && format_ == SourceKind::New && !facts.folderOrFile) {
        Fail(kNoFolder);
        return std::nullopt;
    }
    if (!facts.archive && format_ == SourceKind::Old && !facts.readableFile) {
        Fail(kNoTreeFile);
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
    lastDestination_ = destination;
    return ExportRequest{format_, source, destination};
}

std::optional<ExportRequest> WindowModel::ExportEnded(const ExportReport& report) {
    // An archive of several trees: the user picks one, which is then exported.
    if (!report.candidates.empty()) {
        const std::optional<std::string> chosen = view_.ChooseTree(report.candidates);
        if (!chosen) return std::nullopt;
        view_.SetSourceText(*chosen);
        return ExportRequest{format_, *chosen, lastDestination_};
    }
    view_.ShowBox(MessageOf(report));
    return std::nullopt;
}

}  // namespace piko
