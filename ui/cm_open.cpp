#include "cm_open.h"

#include <QFileDialog>
#include <QStringList>

namespace piko {

QString NameFilterOf(const FileFilter& filter) {
    // QFileDialog takes the pattern from the parentheses at the end of the text; a description
    // that already ends with its pattern in parentheses is shown exactly as it stands.
    const QString inParentheses = "(" + filter.pattern + ")";
    if (filter.description.endsWith(inParentheses)) return filter.description;
    return filter.description + " " + inParentheses;
}

QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                       const QString& initialFolder) {
    QFileDialog dialog(ownerWindow);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(NameFilterOf(filter));
    dialog.setDirectory(initialFolder);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace piko
