/*
 * Runs a modal Qt save dialog and hands back its first selected file, sharing NameFilterOf with
 * the open dialog.
 */
#include "cm_save.h"

#include <QFileDialog>
#include <QStringList>

#include "cm_open.h"

namespace piko {

QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                       const QString& initialFolder) {
    QFileDialog dialog(ownerWindow);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Without this the dialog would ask about an existing file, and the Run button would ask
    // again.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(NameFilterOf(filter));
    dialog.setDirectory(initialFolder);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace piko
