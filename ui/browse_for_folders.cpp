/*
 * Runs a modal Qt folder dialog and turns its first selected URL into a local path, with both
 * early exits giving a null QString.
 */
#include "browse_for_folders.h"

#include <QFileDialog>
#include <QList>
#include <QUrl>

namespace piko {

QString BrowseForFolder(QWidget* ownerWindow, const QString& title, const QString& initialFolder,
                        int /*flags*/) {
    QFileDialog dialog(ownerWindow, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(initialFolder);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (dialog.exec() != QDialog::Accepted) return {};
    const QList<QUrl> urls = dialog.selectedUrls();
    // isEmpty() is tested first because first() must not be called on an empty list.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}

}  // namespace piko
