#include "export_report.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "archive_error.h"
#include "command_line.h"
#include "cp932.h"
#include "export_error.h"

namespace piko {

namespace {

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
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

// --- Archives ---

std::string ArchiveReason(int errorNumber) {
    if (errorNumber == ENOSPC) return "ディスクの空き領域が足りません";
    return std::strerror(errorNumber);
}

std::string ArchiveText(const ArchiveError& error) {
    using Problem = ArchiveError::Problem;
    const std::string archive = cp932::ForDisplay(error.archive());
    const std::string entry = archive + "/" + cp932::ForDisplay(error.entry());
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
                   entry + " (" + cp932::ForDisplay(error.detail()) + ")";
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
    return archive;
}

ExportReport ArchiveFailure(const ArchiveError& error) {
    ExportReport report = Failure(ArchiveText(error));
    if (error.problem() == ArchiveError::Problem::NotFoundInside) report.exitStatus = kExitUsage;
    for (const std::string& candidate : error.candidates()) {
        report.candidates.push_back(cp932::ForDisplay(candidate));
    }
    return report;
}

}  // namespace

std::vector<std::string> ExportReport::WarningLines() const {
    std::vector<std::string> lines;
    for (const std::string& folder : inexactFolders) {
        lines.push_back("警告: フォルダ名の一部の文字を「?」に置き換えて書き込みました: " + folder);
    }
    return lines;
}

ExportReport ReportOf(const ExportSummary& summary) {
    ExportReport report;
    report.outcome = summary.outcome;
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
            report.inexactFolders.push_back(cp932::ForDisplay(folder));
        }
    }
    return report;
}

ExportReport RunExport(std::optional<SourceKind> kind, const std::string& source,
                       const std::string& destination, ExportObserver* observer) {
    try {
        return ReportOf(Export(kind, source, destination, observer));
    } catch (const ArchiveError& error) {
        return ArchiveFailure(error);
    } catch (const ExportError& error) {
        return Failure(DescribeExportError(error));
    } catch (const std::bad_alloc&) {
        return Failure("メモリが足りないため、エクスポートできませんでした。");
    } catch (const std::exception& error) {
        // Never a silent abort: whatever stopped the export is told like any other failure.
        return Failure(std::string("エクスポートできませんでした: ") + error.what());
    }
}

}  // namespace piko
