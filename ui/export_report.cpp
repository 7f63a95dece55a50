#include "export_report.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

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

ExportReport RunExport(SourceKind kind, const std::string& source, const std::string& destination,
                       ExportObserver* observer) {
    try {
        return ReportOf(Export(kind, source, destination, observer));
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
