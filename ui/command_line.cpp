#include "command_line.h"

#include "export_report.h"
#include "file_probes.h"
#include "message_box.h"
#include "version.h"

namespace piko {

std::string VersionLine() {
    return std::string(version::kProductName) + " ver " + std::to_string(version::kMajor) + "." +
           std::to_string(version::kMinor);
}

std::string UsageText() {
    return "Usage: piko2fennick SOURCE DESTINATION\n"
           "       piko2fennick            (opens the window)\n"
           "       piko2fennick --help | --version\n"
           "\n"
           "Exports PIKO bookmark data into one Fennick tree document (*.fk).\n"
           "  SOURCE       a tree information file (*.pkr, old format, with its *.pli files)\n"
           "               or a tree information folder (new format, folders of Item.dat)\n"
           "  DESTINATION  the document to write; an existing file is overwritten\n"
           "\n"
           "Exit status: 0 exported, 1 the export failed, 2 too few arguments or source not "
           "found.\n";
}

int RunCommandLine(const std::vector<std::string>& pieces) {
    if (pieces.size() < 2) {
        ShowMessage("引数が足りません。", "エラー", MessageStyle::Error);
        return kExitUsage;
    }
    const std::string& source = pieces[0];
    const std::string& destination = pieces[1];
    SourceKind kind = SourceKind::Old;
    if (!ExistsAsFile(source)) {
        if (!ExistsAsFolder(source)) {
            ShowMessage("指定されたファイルまたはフォルダが見つかりません。", "エラー",
                        MessageStyle::Error);
            return kExitUsage;
        }
        kind = SourceKind::New;
    }
    const ExportReport report = RunExport(kind, source, destination);
    ShowMessage(report.text, report.title, report.style);
    return report.exitStatus;
}

}  // namespace piko
