/*
 * Turns the result of an export, be it a summary or an exception, into an ExportReport with an
 * exit status, a style, a title and Japanese text. RunExport calls Export, then passes a returned
 * summary to ReportOf and a caught exception to ArchiveFailure or Failure, so success and failure
 * both reach the caller as a value. The wording for an ExportError comes from one table that
 * serves the user's text and the technical text alike. Paths go through Shown before they enter
 * the user's text, while TechnicalText leaves them as they are.
 */
#include "export_report.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "archive_error.h"
#include "command_line.h"
#include "console_text.h"
#include "cp932.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

// What each failing operation is called, in the system's terms and in the user's; `note` stands
// in the user's text where the cause is no system error.
struct OperationText {
    Operation operation;
    // Read by TechnicalText alone.
    const char* technical;
    // Read by DescribeExportError, which puts the path and a reason in parentheses after it.
    const char* user;
    const char* note;  // nullptr: the cause, in Japanese
};

// TextOf searches this from the top, so the order of rows matters only if an operation is listed
// twice. A row with a note never shows the system's cause to the user.
constexpr OperationText kOperationTexts[] = {
    {Operation::CreateDocument, "cannot create the document",
     "エクスポート先のファイルを作成できません", nullptr},
    {Operation::AppendDocument, "cannot append to the document",
     "エクスポート先のファイルに書き込めません", nullptr},
    {Operation::ReplaceDocument, "cannot put the document in place",
     "エクスポート先のファイルを置き換えられません", nullptr},
    {Operation::WriteCopy, "cannot write the complete copy of the document",
     "エクスポート先を書き換える前に、完全な文書を一時フォルダに書き込めません", nullptr},
    {Operation::RewriteIncomplete, "the document is incomplete, rewriting it failed",
     "エクスポート先のファイルの書き換えが途中で失敗したため、ファイルは不完全です", nullptr},
    {Operation::ReadSource, "cannot read the source file",
     "エクスポート元のファイルを読み込めません", nullptr},
    {Operation::ReadSourceFolder, "cannot read the source folder",
     "エクスポート元のフォルダを読み込めません", nullptr},
    {Operation::SourceIsDestination, "the document is a source file of the export",
     "エクスポート先がエクスポート元のファイルと同じです",
     "元のデータを守るため、何も書き込まずに中止しました"},
    {Operation::SourceReplaced, "a source folder was replaced during the export",
     "エクスポート中にエクスポート元のフォルダが置き換えられました",
     "置き換えられたフォルダは読み込まずに中止しました"},
    {Operation::LineTooLong, "a line of the source file is longer than 256 MiB",
     "エクスポート元のファイルに長すぎる行があります", "1 行 256 MiB までのファイルを読み込めます"},
    {Operation::TemporaryFile, "cannot write a temporary file of the export",
     "一時フォルダにエクスポート用のファイルを書き込めません", nullptr},
};
// 256 << 20 is 268,435,456 bytes, the 256 MiB written out in the LineTooLong row, so a changed
// kLongestLine stops the build here.
static_assert(kLongestLine == std::size_t{256} << 20, "the texts above name the limit");

// The reference is to static storage whether a row is found or not, so it stays valid after the
// call.
const OperationText& TextOf(Operation operation) {
    for (const OperationText& text : kOperationTexts) {
        if (text.operation == operation) return text;
    }
    // An operation without its row is still told as a failure, never as another one (the row's
    // own operation is not looked at).
    static constexpr OperationText kAnyOther{Operation{}, "the export failed",
                                             "エクスポートできませんでした", nullptr};
    return kAnyOther;
}

// A path or name as the user reads it: UTF-8, its control characters escaped.
std::string Shown(const std::string& bytes) { return VisibleName(bytes); }

// Sets the common fields of a failed export. `outcome` keeps ExportReport's own default, and
// ArchiveFailure may still change the exit status afterwards.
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
    // Going from right to left keeps the positions still to come unshifted: 1234567 has 7 digits,
    // so commas go in at 4 and then at 1, giving 1,234,567. The index is signed because 42 starts
    // at -1, which would wrap to a huge value if unsigned; 999 starts at 0 and gets no leading
    // comma.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

// --- Archives ---

std::string ArchiveReason(int errorNumber) {
    // A full disk is the one cause worded in Japanese here; the others appear in strerror's words.
    if (errorNumber == ENOSPC) return "ディスクの空き領域が足りません";
    return std::strerror(errorNumber);
}

std::string ArchiveText(const ArchiveError& error) {
    using Problem = ArchiveError::Problem;
    const std::string archive = Shown(error.archive());
    // With an empty entry() this ends in a bare slash, which is why the Damaged text falls back to
    // the archive's path alone.
    const std::string entry = archive + "/" + Shown(error.entry());
    // Having no default lets a compiler's switch warning point out a Problem that was added
    // without a text.
    switch (error.problem()) {
        case Problem::Damaged:
            return "アーカイブを読み込めません("
                   "壊れているか、途中で切れているか、対応していない圧縮方式"
                   "です): " +
                   (error.entry().empty() ? archive : entry) +
                   (error.detail().empty() ? "" : " (" + error.detail() + ")");
        case Problem::Encrypted:
            return "暗号化された項目は読み込めません: " + entry;
        case Problem::UnsafeName:
            return "アーカイブの外を指す名前の項目があるため、読み込みを中止しました: " + entry;
        case Problem::Duplicate:
            return "アーカイブに同じ名前の項目が複数あります(展開すると後の項目が前の項目を上書き"
                   "します)。どちらを使うか決められないため、中止しました: " +
                   entry;
        case Problem::Link:
            return "アーカイブの中のリンクはたどりません: " + entry;
        case Problem::NestedArchive:
            return "アーカイブの中のアーカイブは開きません。先に取り出してから指定してください: " +
                   entry;
        case Problem::ListOutsideTree:
            return "ツリー情報ファイルが、そのフォルダの外のアイテムファイルを指しています: " +
                   entry + " (" + Shown(error.detail()) + ")";
        case Problem::NotFoundInside:
            return "アーカイブの中に指定されたファイルまたはフォルダが見つかりません: " + entry;
        case Problem::NoPikoData:
            return "アーカイブの中にPIKOのデータが見つかりません: " + archive;
        case Problem::SeveralTrees:
            return "アーカイブの中にPIKOのデータが複数あります。次のどれかをエクスポート元に指定し"
                   "て"
                   "ください: " +
                   archive;
        case Problem::TemporaryFile:
            return "アーカイブの項目を一時ファイルに書き込めません: " + archive + " (" +
                   ArchiveReason(error.errorNumber()) + ")";
    }
    // Reached only for a Problem that no case names; the message is then just the archive's path.
    return archive;
}

ExportReport ArchiveFailure(const ArchiveError& error) {
    ExportReport report = Failure(ArchiveText(error));
    // A path missing inside an archive counts as a source that was not found, so it exits with 2
    // instead of Failure's 1.
    if (error.problem() == ArchiveError::Problem::NotFoundInside) report.exitStatus = kExitUsage;
    // The SeveralTrees text asks the user to choose one of the following, and these are the lines
    // that follow it.
    for (const std::string& candidate : error.candidates()) {
        report.candidates.push_back(Shown(candidate));
    }
    return report;
}

}  // namespace

std::string JapaneseReason(const fs::Error& cause) {
    // This is asked before the switch, so it wins whatever number() holds.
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
        // A quota can run out while the disk still has room, hence a text apart from ENOSPC's.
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
        // open() gives this for a FIFO opened write-only and non-blocking while nobody reads it,
        // and for a device file with no device behind it.
        case ENXIO:
            return "読み取る側のいないパイプか、存在しない装置です";
        case EPIPE:
            return "パイプの読み取る側が閉じられました";
        case EBUSY:
        // ETXTBSY comes from opening for writing a program file that is being executed.
        case ETXTBSY:
            return "ほかのプログラムが使用中です";
        // rename() cannot move a file from one file system to another and fails with this.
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
            // A rare reason: the system's own words, said to be the system's.
            return "システムのエラー " + std::to_string(cause.number()) + ": " +
                   SystemReason(cause);
    }
}

std::string DescribeExportError(const ExportError& error) {
    const OperationText& text = TextOf(error.operation());
    // The table's note takes the place of the cause, so JapaneseReason is asked only for rows that
    // have none.
    const std::string note = text.note != nullptr ? text.note : JapaneseReason(error.cause());
    std::string described = std::string(text.user) + ": " + Shown(error.path()) + " (" + note + ")";
    if (!error.keptCopy().empty()) {
        described += "。完全な文書は次のファイルに残してあります: " + Shown(error.keptCopy());
    }
    return described;
}

// Takes the same row as DescribeExportError but its technical wording, and never uses the row's
// note.
std::string TechnicalText(const ExportError& error) {
    std::string text = std::string(TextOf(error.operation()).technical) + ": " + error.path();
    // An error that carries no system cause ends after its path, without a dangling colon.
    if (error.cause()) text += ": " + error.reason();
    if (!error.keptCopy().empty()) text += "; the complete document is kept in " + error.keptCopy();
    return text;
}

// The entries were already escaped by ReportOf, so they are joined on unchanged; replaced folder
// names come before unreadable entries.
std::vector<std::string> ExportReport::WarningLines() const {
    std::vector<std::string> lines;
    for (const std::string& folder : inexactFolders) {
        lines.push_back("警告: フォルダ名の一部の文字を「?」に置き換えて書き込みました: " + folder);
    }
    for (const std::string& entry : unreadable) {
        lines.push_back("警告: 読み込めないため、エクスポートしませんでした: " + entry);
    }
    return lines;
}

ExportReport ReportOf(const ExportSummary& summary) {
    ExportReport report;
    report.outcome = summary.outcome;
    // A stopped export returns early, so its report has no counts, notes or warnings. Its exit
    // status is the failed one, though the command line ends by the signal instead when a stop
    // signal was noted.
    if (summary.outcome == ExportOutcome::Cancelled) {
        report.exitStatus = kExitFailed;
        report.style = MessageStyle::Exclamation;
        report.title = "中止";
        report.text = "エクスポートを中止しました。";
        return report;
    }
    report.exitStatus = kExitSuccess;
    report.style = MessageStyle::Information;
    report.title = "完了";
    report.text = "エクスポートしました｡";
    report.counts = "フォルダ " + Grouped(summary.folders) + " 個、ページ " +
                    Grouped(summary.pages) + " 件を書き込みました。";
    if (!summary.inexactFolders.empty()) {
        report.inexactNote = Grouped(summary.inexactFolders.size()) +
                             " 個のフォルダの名前は、Fennickファイルに書けない文字を「?」に"
                             "置き換えて書き込みました。";
        for (const std::string& folder : summary.inexactFolders) {
            report.inexactFolders.push_back(Shown(folder));
        }
    }
    if (!summary.unreadable.empty()) {
        report.unreadableNote =
            std::to_string(summary.unreadable.size()) +
            " 個のファイルまたはフォルダは、読み込めないためエクスポートしません"
            "でした。";
        // For a folder x refused with EACCES the line reads "フォルダ x (アクセスが拒否されました)".
        for (const UnreadableEntry& entry : summary.unreadable) {
            report.unreadable.push_back(std::string(entry.folder ? "フォルダ " : "ファイル ") +
                                        Shown(entry.path) + " (" + JapaneseReason(entry.cause) +
                                        ")");
        }
    }
    return report;
}

ExportReport RunExport(std::optional<SourceKind> kind, const std::string& source,
                       const std::string& destination, ExportObserver* observer) {
    try {
        // ReportOf runs inside the try as well, so an exception thrown while it builds its strings
        // is reported too.
        return ReportOf(Export(kind, source, destination, observer));
    } catch (const ArchiveError& error) {
        return ArchiveFailure(error);
    } catch (const ExportError& error) {
        return Failure(DescribeExportError(error));
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler must stay above the general one or
        // this text would never be used.
        return Failure("メモリが足りないため、エクスポートできませんでした。");
    } catch (const std::exception& error) {
        // Never a silent abort: whatever stopped the export is told like any other failure.
        return Failure(std::string("エクスポートできませんでした: ") +
                       VisibleControls(cp932::ForDisplay(error.what())));
    }
}

}  // namespace piko
