#include "export_error.h"

#include <cerrno>
#include <cstring>

#include "cp932.h"
#include "file_system.h"

namespace piko {

namespace {

// The system's own text; an entry that is no regular file (a FIFO, a device) has no errno.
std::string SystemReason(int errorNumber) {
    if (errorNumber == fs::kNotRegularFile) return "not a regular file";
    return std::strerror(errorNumber);
}

std::string TechnicalText(ExportError::Operation operation, const std::string& path,
                          int errorNumber, const std::string& keptCopy) {
    const char* what = "";
    switch (operation) {
        case ExportError::Operation::CreateDocument:
            what = "cannot create the document";
            break;
        case ExportError::Operation::AppendDocument:
            what = "cannot append to the document";
            break;
        case ExportError::Operation::ReplaceDocument:
            what = "cannot put the document in place";
            break;
        case ExportError::Operation::WriteCopy:
            what = "cannot write the complete copy of the document";
            break;
        case ExportError::Operation::RewriteIncomplete:
            what = "the document is incomplete, rewriting it failed";
            break;
        case ExportError::Operation::ReadSource:
            what = "cannot read the source file";
            break;
        case ExportError::Operation::ReadSourceFolder:
            what = "cannot read the source folder";
            break;
        case ExportError::Operation::SourceIsDestination:
            what = "the document is a source file of the export";
            break;
    }
    std::string text = std::string(what) + ": " + path;
    if (errorNumber != 0) text += ": " + SystemReason(errorNumber);
    if (!keptCopy.empty()) text += "; the complete document is kept in " + keptCopy;
    return text;
}

// The system's reason in Japanese for the failures a user meets; the system's own text otherwise.
std::string JapaneseReason(int errorNumber) {
    switch (errorNumber) {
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
        case fs::kNotRegularFile:
            return "通常のファイルではありません";
        default:
            // A rare reason: the system's own words, said to be the system's.
            return "システムのエラー " + std::to_string(errorNumber) + ": " +
                   SystemReason(errorNumber);
    }
}

}  // namespace

ExportError::ExportError(Operation operation, std::string path, int errorNumber)
    : ExportError(operation, std::move(path), errorNumber, std::string()) {}

ExportError::ExportError(Operation operation, std::string path, int errorNumber,
                         std::string keptCopy)
    : std::runtime_error(TechnicalText(operation, path, errorNumber, keptCopy)),
      operation_(operation),
      path_(std::move(path)),
      errorNumber_(errorNumber),
      keptCopy_(std::move(keptCopy)) {}

std::string ExportError::reason() const {
    return errorNumber_ != 0 ? SystemReason(errorNumber_) : std::string();
}

std::string DescribeExportError(const ExportError& error) {
    const std::string path = cp932::ForDisplay(error.path());
    switch (error.operation()) {
        case ExportError::Operation::CreateDocument:
            return "エクスポート先のファイルを作成できません: " + path + " (" +
                   JapaneseReason(error.errorNumber()) + ")";
        case ExportError::Operation::AppendDocument:
            return "エクスポート先のファイルに書き込めません: " + path + " (" +
                   JapaneseReason(error.errorNumber()) + ")";
        case ExportError::Operation::ReplaceDocument:
            return "エクスポート先のファイルを置き換えられません: " + path + " (" +
                   JapaneseReason(error.errorNumber()) + ")";
        case ExportError::Operation::WriteCopy:
            return "エクスポート先を書き換える前に、完全な文書を一時フォルダに書き込めません: " +
                   path + " (" + JapaneseReason(error.errorNumber()) + ")";
        case ExportError::Operation::RewriteIncomplete:
            return "エクスポート先のファイルの書き換えが途中で失敗したため、ファイルは不完全です:"
                   " " +
                   path + " (" + JapaneseReason(error.errorNumber()) +
                   ")。完全な文書は次のファイルに残してあります: " +
                   cp932::ForDisplay(error.keptCopy());
        case ExportError::Operation::ReadSource:
            return "エクスポート元のファイルを読み込めません: " + path + " (" +
                   JapaneseReason(error.errorNumber()) + ")";
        case ExportError::Operation::ReadSourceFolder:
            return "エクスポート元のフォルダを読み込めません: " + path + " (" +
                   JapaneseReason(error.errorNumber()) + ")";
        case ExportError::Operation::SourceIsDestination:
            return "エクスポート先がエクスポート元のファイルと同じです: " + path +
                   " (元のデータを守るため、何も書き込まずに中止しました)";
    }
    return path;
}

}  // namespace piko
