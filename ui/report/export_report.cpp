/*
 * Turns what an export returns or throws into an ExportReport. RunExport and RunResolvedExport
 * pass the export as a callable to Reported, which hands a returned summary to ReportOf and a
 * caught exception to ErrorReport or Failure. The words for an ExportError come from the table in
 * TextOf, from which DescribeExportError builds the Japanese sentence and TechnicalText the
 * English one. ReportOfResolution covers the step before, a source that could not be resolved.
 * Names are escaped while the report is filled, so WarningLines and DetailsText only have to join
 * finished strings.
 */
#include "export_report.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "console_text.h"
#include "cp932.h"
#include "error_numbers.h"
#include "exit_status.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

// What stands in parentheses after the path in the user's text.
enum class Note {
    Cause,        // the cause, in Japanese
    Fixed,        // the row's own words: the cause is no system error
    SystemWords,  // the library's own words (detail()), marked as such; nothing when it gave none
    EntryNumber,  // which entry of the archive (detail(): its number)
    None,
};

// What each failing operation is called, in the system's terms and in the user's.
struct OperationText {
    const char* technical;
    const char* user;
    // A row that gives just the two texts gets these defaults: the cause as its note and
    // kExitFailed as its status. Members are filled in order, so a row that sets a later one must
    // spell out those before it, as NotFoundInArchive does with nullptr for `fixed`.
    Note note = Note::Cause;
    const char* fixed = nullptr;  // Note::Fixed
    int exitStatus = kExitFailed;
};

// The one table of the operations' texts. A switch with a case for each operation and no
// default: an operation without its row does not build (this file is compiled with
// -Werror=switch and -Werror=switch-enum).
OperationText TextOf(Operation operation) {
    switch (operation) {
        case Operation::CreateDocument:
            return {"cannot create the document", "エクスポート先のファイルを作成できません"};
        case Operation::AppendDocument:
            return {"cannot append to the document", "エクスポート先のファイルに書き込めません"};
        case Operation::ReplaceDocument:
            return {"cannot put the document in place",
                    "エクスポート先のファイルを置き換えられません"};
        case Operation::WriteCopy:
            return {"cannot write the complete copy of the document",
                    "エクスポート先を書き換える前に、完全な文書を一時フォルダに書き込めません"};
        case Operation::RewriteIncomplete:
            return {"the document is incomplete, rewriting it failed",
                    "エクスポート先のファイルの書き換えが途中で失敗したため、ファイルは不完全です"};
        case Operation::ReadSource:
            return {"cannot read the source file", "エクスポート元のファイルを読み込めません"};
        case Operation::ReadSourceFolder:
            return {"cannot read the source folder", "エクスポート元のフォルダを読み込めません"};
        case Operation::SourceIsDestination:
            return {"the document is a source file of the export",
                    "エクスポート先がエクスポート元のファイルと同じです", Note::Fixed,
                    "元のデータを守るため、何も書き込まずに中止しました"};
        case Operation::SourceReplaced:
            return {"a source folder was replaced during the export",
                    "エクスポート中にエクスポート元のフォルダが置き換えられました", Note::Fixed,
                    "置き換えられたフォルダは読み込まずに中止しました"};
        case Operation::LineTooLong:
            // The limit is written out in both texts, so a changed kLongestLine stops the build
            // here until they are changed too: 256 << 20 is 268,435,456 bytes, which is 256 MiB.
            static_assert(kLongestLine == std::size_t{256} << 20, "the texts name the limit");
            return {"a line of the source file is longer than 256 MiB",
                    "エクスポート元のファイルに長すぎる行があります", Note::Fixed,
                    "1 行 256 MiB までのファイルを読み込めます"};
        case Operation::ArchiveDamaged:
            return {"cannot read the archive (damaged, cut short or an unsupported method)",
                    "アーカイブを読み込めません(壊れているか、途中で切れているか、対応していない"
                    "圧縮方式です)",
                    Note::SystemWords};
        case Operation::EncryptedEntry:
            return {"an entry is encrypted", "暗号化された項目は読み込めません", Note::None};
        case Operation::UnsafeEntryName:
            return {"an entry's name reaches outside the archive",
                    "アーカイブの外を指す名前の項目があるため、読み込みを中止しました", Note::None};
        case Operation::DuplicateEntry:
            return {"the archive holds two entries of this name",
                    "アーカイブに同じ名前の項目が複数あります(展開すると後の項目が前の項目を上書き"
                    "します)。どちらを使うか決められないため、中止しました",
                    Note::None};
        case Operation::LinkInArchive:
            return {"links in an archive are not followed", "アーカイブの中のリンクはたどりません",
                    Note::None};
        case Operation::NestedArchive:
            return {"an archive inside the archive is not opened",
                    "アーカイブの中のアーカイブは開きません。先に取り出してから指定してください",
                    Note::None};
        case Operation::NotFoundInArchive:
            // A path that names nothing inside the archive counts as a source that was not found,
            // hence status 2 instead of the usual 1.
            return {"the path inside the archive names nothing there",
                    "アーカイブの中に指定されたファイルまたはフォルダが見つかりません", Note::None,
                    nullptr, kExitUsage};
        case Operation::NoPikoData:
            return {"the archive holds no PIKO data",
                    "アーカイブの中にPIKOのデータが見つかりません", Note::None};
        case Operation::SeveralTrees:
            // The words announce a list to choose from; ErrorReport supplies it by copying the
            // error's candidates into the report.
            return {"the archive holds several PIKO trees",
                    "アーカイブの中にPIKOのデータが複数あります。次のどれかをエクスポート元に"
                    "指定してください",
                    Note::None};
        case Operation::TemporaryFile:
            return {"cannot write a temporary file of the export",
                    "一時フォルダにエクスポート用のファイルを書き込めません"};
        case Operation::ArchiveTemporaryFile:
            return {"cannot write the archive's entries to a temporary file",
                    "アーカイブの項目を一時ファイルに書き込めません"};
        case Operation::ArchiveCutShort:
            return {"the archive ends before its end", "アーカイブが途中で切れています",
                    Note::Fixed, "終わりを示す印がないため、最後まで読み込めたか確かめられません"};
        case Operation::UnreadableEntryName:
            return {"the library cannot give the name of an entry",
                    "アーカイブの中に名前を読み取れない項目があります", Note::EntryNumber};
        case Operation::NotAnArchive:
            return {"the file is named as an archive but is none",
                    "アーカイブの名前のファイルですが、アーカイブとして読み込めません", Note::Fixed,
                    "空のファイルか、アーカイブではないデータか、対応していない形式です"};
        case Operation::EntryNameTooLong:
            // Ties the "1,024" in the Japanese words to the constant.
            static_assert(kLongestName == 1024, "the texts name the limit");
            return {"an entry's name is longer than any file system gives",
                    "アーカイブの中に名前が長すぎる項目があります", Note::Fixed,
                    "ファイルやフォルダの名前は 1,024 バイトまで読み込めます"};
        case Operation::SplitArchivePiece:
            return {"the file is one piece of a split archive",
                    "分割されたアーカイブの一部のため、読み込めません", Note::Fixed,
                    "分割されたファイルを一つのアーカイブにまとめてから指定してください"};
        case Operation::OldFormatInArchive:
            return {
                "the archive holds the old format's data, not the new one's",
                "アーカイブの中のデータは旧PIKO(ver0.94以前)の形式です。エクスポートするデータに"
                "旧PIKO(ver0.94以前)を選んでください",
                Note::None};
        case Operation::NewFormatInArchive:
            return {"the archive holds the new format's data, not the old one's",
                    "アーカイブの中のデータはPIKOベータ版の形式です。エクスポートするデータに"
                    "PIKOベータ版を選んでください",
                    Note::None};
        case Operation::SourceNotAFile:
            return {"the source is neither a file nor a folder",
                    "エクスポート元がファイルでもフォルダでもありません", Note::Fixed,
                    "パイプや装置からは読み込めません。いったんファイルに保存してから指定して"
                    "ください",
                    kExitUsage};
    }
    // A value of no operation is still told as a failure, never as another one.
    return {"the export failed", "エクスポートできませんでした"};
}

// `outcome` keeps its default, Completed, so `failed` is what tells a failure from a finished
// export. The status is kExitFailed until the caller replaces it, as ErrorReport and two cases of
// ReportOfResolution do.
ExportReport Failure(std::string text) {
    ExportReport report;
    report.failed = true;
    report.exitStatus = kExitFailed;
    report.style = MessageStyle::Error;
    report.title = "エラー";
    report.text = std::move(text);
    return report;
}

// A count with its digits grouped in threes ("20,000"), as Japanese writes numbers.
std::string Grouped(std::uint64_t count) {
    std::string digits = std::to_string(count);
    // Works from the right, so a comma put in does not shift the places still to come: "1234567"
    // gets one at 4, then one at 1, and becomes "1,234,567". The index is signed because one or
    // two digits start it below zero, where an unsigned value would wrap round to a huge position.
    // "999" starts at 0 and gets no comma.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

// The words of the system or of a library, in English, as they stand in a Japanese text: marked
// as theirs, without the line end some of them carry, control characters escaped.
std::string SystemWords(std::string_view words) {
    // Trimmed before escaping, since afterwards a final line feed would already be the visible
    // text "\x0A". A line break in the middle is left in and escaped, which keeps the result on
    // one line.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '\t')) {
        words.remove_suffix(1);
    }
    return "システムの説明: " + VisibleName(words);
}

// `text` must be the row of this error's own operation, because its note decides whether cause(),
// `fixed` or detail() is read. An empty result makes DescribeExportError leave out the
// parentheses, as happens for Note::Cause when the error carries no cause.
std::string NoteOf(const ExportError& error, const OperationText& text) {
    switch (text.note) {
        case Note::Cause:
            return error.cause() ? JapaneseReason(error.cause()) : std::string();
        case Note::Fixed:
            // A row marked Note::Fixed must supply `fixed`: making a std::string from a null
            // pointer is undefined behaviour.
            return text.fixed;
        case Note::SystemWords:
            return error.detail().empty() ? std::string() : SystemWords(error.detail());
        case Note::EntryNumber:
            return VisibleName(error.detail()) + " 番目の項目";
        case Note::None:
            return std::string();
    }
    return std::string();
}

// The path an error names: the file or folder, or the entry inside the archive.
std::string Subject(const ExportError& error) {
    // The entry is joined to the archive's path as if the archive were a folder: "a.zip" and
    // "b/c.txt" give "a.zip/b/c.txt".
    return error.entry().empty() ? error.path() : error.path() + "/" + error.entry();
}

ExportReport ErrorReport(const ExportError& error) {
    ExportReport report = Failure(DescribeExportError(error));
    // Replaces the kExitFailed that Failure has set, so that rows with a status of their own, such
    // as NotFoundInArchive, reach the command line with it.
    report.exitStatus = TextOf(error.operation()).exitStatus;
    for (const std::string& candidate : error.candidates()) {
        report.candidates.push_back(VisibleName(candidate));
    }
    return report;
}

}  // namespace

std::string JapaneseReason(const fs::Error& cause) {
    // Tested before the number, so a cause flagged this way gets these words whatever its number
    // is.
    if (cause.notRegularFile()) return "通常のファイルではありません";
    switch (cause.number()) {
        case ENOENT:
            return "ファイルまたはフォルダが見つかりません";
        case EACCES:
        case EPERM:
            return "アクセスが拒否されました";
        case EISDIR:
            return "フォルダを指しています";
        case ENOTDIR:
            return "パスの途中にフォルダではないものがあります";
        case ENOSPC:
            return "ディスクの空き領域が足りません";
        case EDQUOT:
            return "ディスクの使用量の上限を超えました";
        case EROFS:
            return "読み取り専用のファイルシステムです";
        case ENAMETOOLONG:
            return "パスが長すぎます";
        case EIO:
            return "入出力エラーが発生しました";
        case EMFILE:
        case ENFILE:
            return "同時に開けるファイルの数の上限に達しました";
        case ENOMEM:
            return "メモリが足りません";
        case ELOOP:
            return "シンボリックリンクが多すぎるか、循環しています";
        case EFBIG:
            return "ファイルが大きすぎます";
        case ENXIO:
            return "読み取る側のいないパイプか、存在しない装置です";
        case EPIPE:
            return "パイプの読み取る側が閉じられました";
        case EBUSY:
        case ETXTBSY:
            return "ほかのプログラムが使用中です";
        case EXDEV:
            return "別のファイルシステムをまたいで置き換えることはできません";
        case ESTALE:
            return "ネットワーク上のファイルが無効になりました";
        case ETIMEDOUT:
            return "応答がなく、時間切れになりました";
        case EOVERFLOW:
            return "ファイルが大きすぎて扱えません";
        case EINVAL:
            return "このファイルシステムではできない操作です";
        default:
            // A rare reason: its number and the system's own words.
            return "エラー番号 " + std::to_string(cause.number()) + "、" +
                   SystemWords(SystemReason(cause));
    }
}

// Joins the operation's words, the path, the note and the kept copy in that order. CreateDocument
// on /a/b with the cause EACCES gives "エクスポート先のファイルを作成できません: /a/b (アクセスが拒否されました)".
std::string DescribeExportError(const ExportError& error) {
    const OperationText text = TextOf(error.operation());
    const std::string note = NoteOf(error, text);
    std::string described = std::string(text.user) + ": " + VisibleName(Subject(error));
    if (!note.empty()) described += " (" + note + ")";
    // The report has no field of its own for the kept copy, so this sentence is what tells the
    // user where the complete document is.
    if (!error.keptCopy().empty()) {
        described += "。完全な文書は次のファイルに残してあります: " + VisibleName(error.keptCopy());
    }
    return described;
}

// Does not follow the row's note: the cause and the detail are both added when present. An
// ArchiveDamaged error that has both shows both here, while the user's text gives the detail
// alone.
std::string TechnicalText(const ExportError& error) {
    std::string text = std::string(TextOf(error.operation()).technical) + ": " + Subject(error);
    if (error.cause()) text += ": " + error.reason();
    if (!error.detail().empty()) text += ": " + error.detail();
    if (!error.keptCopy().empty()) text += "; the complete document is kept in " + error.keptCopy();
    return text;
}

// ReportOf has already escaped the names in these lists, so an entry cannot break its line apart.
// Cancelled and failed reports leave the three lists empty and give no lines; candidates are not
// included.
std::vector<std::string> ExportReport::WarningLines() const {
    std::vector<std::string> lines;
    for (const std::string& folder : inexactFolders) {
        lines.push_back("警告: フォルダ名の一部の文字を「?」に置き換えて書き込みました: " + folder);
    }
    for (const std::string& entry : unreadable) {
        lines.push_back("警告: 読み込めないため、エクスポートしませんでした: " + entry);
    }
    for (const std::string& folder : foldersWithoutItems) {
        lines.push_back(
            "警告: Item.datがないフォルダはエクスポートしませんでした。その下のフォルダは階層を"
            "変えずに、直前に書き込んだフォルダの下に入ります: " +
            folder);
    }
    return lines;
}

std::string ExportReport::DetailsText() const {
    struct Part {
        const char* heading;
        const std::vector<std::string>* entries;
    };
    std::string text;
    for (const Part& part :
         {Part{"「?」に置き換えて書き込んだフォルダ名:", &inexactFolders},
          Part{"読み込めなかったファイルとフォルダ:", &unreadable},
          Part{"Item.datがないため書き込まなかったフォルダ:", &foldersWithoutItems}}) {
        if (part.entries->empty()) continue;
        // The blank line goes between sections only: the first list with entries still finds the
        // text empty. With all three lists empty the result is an empty string.
        if (!text.empty()) text += "\n\n";
        text += part.heading;
        for (const std::string& entry : *part.entries) text += "\n" + entry;
    }
    return text;
}

ExportReport ReportOf(const ExportSummary& summary) {
    ExportReport report;
    report.outcome = summary.outcome;
    // Returns early, so counts, notes and lists stay empty even if the summary holds some.
    // `failed` stays false as well: a cancelled export is known by `outcome`, though it shares its
    // exit status with a failed one.
    if (summary.outcome == ExportOutcome::Cancelled) {
        report.exitStatus = kExitFailed;
        report.style = MessageStyle::Exclamation;
        report.title = "中止";
        report.text = "エクスポートを中止しました。";
        return report;
    }
    // Folders or files left out do not change the status: an export that completed with unreadable
    // entries still returns 0, and the notes and lists below tell of them.
    report.exitStatus = kExitSuccess;
    report.style = MessageStyle::Information;
    report.title = "完了";
    report.text = "エクスポートしました｡";
    report.counts = "フォルダ " + Grouped(summary.folders) + " 個、ページ " +
                    Grouped(summary.pages) + " 件を書き込みました。";
    // Here and in the two blocks below, a note is set exactly when its list has entries, and its
    // number is the list's own size, so the two cannot disagree.
    if (!summary.inexactFolders.empty()) {
        report.inexactNote = Grouped(summary.inexactFolders.size()) +
                             " 個のフォルダの名前は、Fennickファイルに書けない文字を「?」に"
                             "置き換えて書き込みました。";
        for (const std::string& folder : summary.inexactFolders) {
            report.inexactFolders.push_back(VisibleName(folder));
        }
    }
    if (!summary.unreadable.empty()) {
        report.unreadableNote =
            std::to_string(summary.unreadable.size()) +
            " 個のファイルまたはフォルダは、読み込めないためエクスポートしません"
            "でした。";
        for (const UnreadableEntry& entry : summary.unreadable) {
            // Reads like "ファイル /a/b (アクセスが拒否されました)". The path is escaped here, and JapaneseReason
            // escapes any system words itself, so the entry stays on one line.
            report.unreadable.push_back(std::string(entry.folder ? "フォルダ " : "ファイル ") +
                                        VisibleName(entry.path) + " (" +
                                        JapaneseReason(entry.cause) + ")");
        }
    }
    if (!summary.foldersWithoutItems.empty()) {
        report.withoutItemsNote =
            Grouped(summary.foldersWithoutItems.size()) +
            " 個のフォルダはItem.datがないため書き込まず、その下のフォルダは直前に書き込んだ"
            "フォルダの下に入りました。";
        for (const std::string& folder : summary.foldersWithoutItems) {
            report.foldersWithoutItems.push_back(VisibleName(folder));
        }
    }
    return report;
}

namespace {

// ReportOf runs inside the try as well, so an exception raised while the report is being built is
// told too. Handlers are tried from the top: std::bad_alloc derives from std::exception and has to
// stand before it, or running out of memory would get the general text.
template <typename Body>
ExportReport Reported(Body body) {
    try {
        return ReportOf(body());
    } catch (const ExportError& error) {
        return ErrorReport(error);
    } catch (const std::bad_alloc&) {
        return Failure("メモリが足りないため、エクスポートできませんでした。");
    } catch (const std::exception& error) {
        // Never a silent abort: whatever stopped the export is told like any other failure.
        return Failure(std::string("エクスポートできませんでした (") + SystemWords(error.what()) +
                       ")");
    }
}

// The same two names are written out in the OldFormatInArchive and NewFormatInArchive texts of
// TextOf; change them together.
const char* FormatName(SourceKind kind) {
    return kind == SourceKind::New ? "PIKOベータ版" : "旧PIKO(ver0.94以前)";
}

}  // namespace

ExportReport RunExport(std::optional<SourceKind> kind, const std::string& source,
                       const std::string& destination, ExportObserver* observer) {
    // Capturing by reference is enough, because Reported calls the lambda before it returns.
    return Reported([&] { return Export(kind, source, destination, observer); });
}

ExportReport RunResolvedExport(const ResolvedSource& source, const std::string& destination,
                               ExportObserver* observer) {
    return Reported([&] { return Export(source, destination, observer); });
}

std::optional<ExportReport> ReportOfResolution(const SourceResolution& resolution) {
    using Problem = SourceResolution::Problem;
    // `display` goes through VisibleControls and not VisibleName, which would put it through the
    // decoding meant for raw file-system bytes.
    const std::string given = VisibleControls(resolution.display);
    switch (resolution.problem) {
        case Problem::None:
            return std::nullopt;
        case Problem::NotFound: {
            ExportReport report = Failure("指定されたファイルまたはフォルダが見つかりません。");
            report.exitStatus = kExitUsage;
            return report;
        }
        case Problem::NotAFile: {
            // This ExportError is not thrown; it only fetches the row's words, so the user reads
            // the same text as when the export itself raises SourceNotAFile. The row's note is
            // Fixed, so no cause is shown.
            ExportReport report = Failure(DescribeExportError(
                ExportError(ExportError::Operation::SourceNotAFile, resolution.given, 0)));
            // DescribeExportError returns the text alone, so the status in the table's row has to
            // be set again here.
            report.exitStatus = kExitUsage;
            return report;
        }
        case Problem::NoPikoData:
            return Failure("PIKOのデータが見つかりません: " + given);
        case Problem::SeveralTrees: {
            ExportReport report = Failure(
                "PIKOのデータが複数あります。次のどれかをエクスポート元に指定してください: " +
                given);
            for (const SourceCandidate& candidate : resolution.candidates) {
                report.candidates.push_back(VisibleControls(candidate.display));
            }
            return report;
        }
        case Problem::OtherFormat:
            // `dataKind` is the format the data was found to have, so both places name the format
            // to choose. For New the text starts "このデータはPIKOベータ版の形式です".
            return Failure(std::string("このデータは") + FormatName(resolution.dataKind) +
                           "の形式です。エクスポートするデータに" +
                           FormatName(resolution.dataKind) + "を選んでください: " + given);
        case Problem::NotATree:
            return Failure(
                "PIKOベータ版のエクスポート元はフォルダかアーカイブです。ファイルは読み込めません:"
                " " +
                given);
    }
    // Reached only by a value outside the enum. With no default in the switch, a new Problem
    // without a case stops the build.
    return std::nullopt;
}

}  // namespace piko
