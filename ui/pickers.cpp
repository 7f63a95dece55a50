#include "pickers.h"

#include <QFileDialog>
#include <QList>
#include <QUrl>

namespace piko {

namespace {

// What every picker shares: a dialog in the start folder that shows only what lies on this
// computer. It is the toolkit's own dialog, which speaks Japanese with the rest of the window; a
// desktop's dialog would speak the desktop's language.
void SetUp(QFileDialog& dialog, QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode,
           const QString& initialFolder) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    dialog.setDirectory(initialFolder);
    dialog.setSupportedSchemes({QStringLiteral("file")});
}

// The local path chosen in the dialog; empty for a cancel or for a choice that is not local.
QString ChosenPath(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QList<QUrl> urls = dialog.selectedUrls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}

class DialogPickers : public Pickers {
  public:
    QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                           const QString& initialFolder) override {
        return piko::ShowOpenDialog(ownerWindow, filter, initialFolder);
    }
    QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                           const QString& initialFolder) override {
        return piko::ShowSaveDialog(ownerWindow, filter, initialFolder);
    }
    QString BrowseForFolder(QWidget* ownerWindow, const QString& title,
                            const QString& initialFolder, int flags) override {
        return piko::BrowseForFolder(ownerWindow, title, initialFolder, flags);
    }
};

}  // namespace

QString NameFilterOf(const FileFilter& filter) {
    // The dialog takes the pattern from the parentheses at the end of the text; a description
    // that already ends with its pattern in parentheses is shown exactly as it stands.
    const QString inParentheses = "(" + filter.pattern + ")";
    if (filter.description.endsWith(inParentheses)) return filter.description;
    return filter.description + " " + inParentheses;
}

QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                       const QString& initialFolder) {
    QFileDialog dialog(ownerWindow);
    SetUp(dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, initialFolder);
    dialog.setNameFilter(NameFilterOf(filter));
    return ChosenPath(dialog);
}

QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                       const QString& initialFolder) {
    QFileDialog dialog(ownerWindow);
    SetUp(dialog, QFileDialog::AcceptSave, QFileDialog::AnyFile, initialFolder);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(NameFilterOf(filter));
    return ChosenPath(dialog);
}

QString BrowseForFolder(QWidget* ownerWindow, const QString& title, const QString& initialFolder,
                        int /*flags*/) {
    QFileDialog dialog(ownerWindow, title);
    SetUp(dialog, QFileDialog::AcceptOpen, QFileDialog::Directory, initialFolder);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return ChosenPath(dialog);
}

Pickers& SystemPickers() {
    static DialogPickers pickers;
    return pickers;
}

}  // namespace piko
