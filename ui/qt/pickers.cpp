#include "pickers.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListView>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <memory>
#include <vector>

namespace piko {

namespace {

// The file list's columns as the toolkit's file model numbers them.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// The size a dialog opens at, in logical pixels, where the screen has the room.
constexpr QSize kDialogSize(860, 520);

// The file list as a Japanese user reads it in any locale. The toolkit writes sizes and dates in
// the system's locale, calls a folder "Folder" in every language, and types a tree information
// file as the system's type database does (a PGP key ring).
class JapaneseFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || index.column() == kNameColumn) {
            return QIdentityProxyModel::data(index, role);
        }
        const QModelIndex entry = mapToSource(index);
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        switch (index.column()) {
            case kSizeColumn:
                if (files->isDir(entry)) return QString();
                // Bytes, KB, MB as Japanese desktops write them.
                return japanese.formattedDataSize(files->size(entry), 1,
                                                  QLocale::DataSizeTraditionalFormat);
            case kTypeColumn:
                if (files->isDir(entry)) return QString::fromUtf8("フォルダ");
                // The system's type database knows the extension as another program's; in this
                // program's dialogs it is what the program reads.
                if (files->fileInfo(entry).fileName().endsWith(QStringLiteral(".pkr"),
                                                               Qt::CaseInsensitive)) {
                    return QString::fromUtf8("PIKOツリー情報ファイル");
                }
                break;
            case kDateColumn:
                return japanese.toString(files->lastModified(entry), QLocale::ShortFormat);
            default:
                break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Every column of the list as wide as what it shows, the name taking the rest, the places beside
// it as wide as their names, and the dialog large enough for all of them where the screen allows.
void ShowColumnsWhole(QFileDialog& dialog) {
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
        for (int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    const QScreen* screen = dialog.screen();
    const QSize room =
        screen != nullptr ? screen->availableGeometry().size() * 9 / 10 : kDialogSize;
    dialog.resize(kDialogSize.boundedTo(room));
    // The places are measured once the dialog shows them.
    QMetaObject::invokeMethod(
        &dialog,
        [&dialog] {
            auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
            auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
            if (places == nullptr || splitter == nullptr || splitter->count() != 2) return;
            const int frame = places->width() - places->viewport()->width();
            const int placesWidth = places->sizeHintForColumn(0) + frame + 4;
            const int total = splitter->width();
            if (splitter->sizes().value(0) < placesWidth && placesWidth < total) {
                splitter->setSizes({placesWidth, total - placesWidth});
            }
        },
        Qt::QueuedConnection);
}

// Texts of the toolkit's dialog that say "directory" where this program says folder.
void SayFolder(QFileDialog& dialog) {
    if (auto* up = dialog.findChild<QToolButton*>(QStringLiteral("toParentButton"))) {
        up->setToolTip(QString::fromUtf8("親フォルダ"));
        up->setAccessibleName(up->toolTip());
    }
}

// The folder browser's instruction, above everything else in the dialog, and its description for
// assistive technology. The toolkit's dialog has no place for it, so its rows move down by one.
void ShowInstruction(QFileDialog& dialog, const QString& instruction) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr) return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    std::vector<int> stretch;
    for (int row = 0; row < grid->rowCount(); ++row) stretch.push_back(grid->rowStretch(row));
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    for (const Placed& p : placed) {
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    }
    for (std::size_t row = 0; row < stretch.size(); ++row) {
        grid->setRowStretch(static_cast<int>(row) + 1, stretch[row]);
    }
    grid->setRowStretch(0, 0);
    auto* label = new QLabel(instruction, &dialog);
    label->setObjectName(QStringLiteral("instruction"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, grid->columnCount());
    dialog.setAccessibleDescription(instruction);
}

// What every picker shares: a dialog in the start folder that shows only what lies on this
// computer. It is the toolkit's own dialog, which speaks Japanese with the rest of the window; a
// desktop's dialog would speak the desktop's language.
void SetUp(QFileDialog& dialog, QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode,
           const QString& initialFolder) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new JapaneseFileColumns(&dialog));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    dialog.setDirectory(initialFolder);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    SayFolder(dialog);
    ShowColumnsWhole(dialog);
}

// The local path chosen in the dialog; empty for a cancel or for a choice that is not local.
QString ChosenPath(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QList<QUrl> urls = dialog.selectedUrls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}

// The folder browser that takes a file as well. The toolkit's folder mode lists the files of its
// filter beside the folders but takes only a folder: its accept button goes off whenever a file is
// named, and accepting then does nothing. So the button is turned on again for an existing file
// (also when the toolkit turns it off for a reason of its own, as it does while the list fills),
// and accepting one, by the button, Enter or a double click, ends the dialog with it.
class FolderOrFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    // Once the dialog is set up: Enter in the name box opens the folder it names, as in a file
    // manager's address field, instead of choosing it; the accept button chooses.
    void OpenFoldersOnEnter() {
        name_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name_ != nullptr) name_->installEventFilter(this);
    }

    // Once the dialog is set up: follows the name box, which every choice in the list fills.
    void TakeFiles() {
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (buttons != nullptr) accept_ = buttons->button(QDialogButtonBox::Open);
        if (accept_ != nullptr) accept_->installEventFilter(this);
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            connect(name, &QLineEdit::textChanged, this, [this] { AllowChosenFile(); });
        }
    }

    void accept() override {
        if (ChosenFile().isEmpty()) {
            QFileDialog::accept();
            return;
        }
        done(QDialog::Accepted);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == name_ && event->type() == QEvent::KeyPress &&
            OpenTypedFolder(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
        if (watched == accept_ && event->type() == QEvent::EnabledChange) {
            // Not within the toolkit's own change of the button.
            QMetaObject::invokeMethod(
                this, [this] { AllowChosenFile(); }, Qt::QueuedConnection);
        }
        return QFileDialog::eventFilter(watched, event);
    }

  private:
    // The one existing file the dialog names; empty for a folder, for nothing or for more.
    QString ChosenFile() const {
        const QStringList chosen = selectedFiles();
        if (chosen.size() != 1) return {};
        const QFileInfo entry(chosen.first());
        return entry.isFile() ? entry.absoluteFilePath() : QString();
    }

    void AllowChosenFile() {
        if (accept_ != nullptr && !accept_->isEnabled() && !ChosenFile().isEmpty()) {
            accept_->setEnabled(true);
        }
    }

    // Enter on the name of a folder other than the one shown: that folder is shown. The name is
    // read as the dialog itself reads it (relative to the folder shown, or a whole path).
    bool OpenTypedFolder(const QKeyEvent& key) {
        const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        if (!enter || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        if (name_->text().isEmpty()) return false;
        const QStringList chosen = selectedFiles();
        if (chosen.size() != 1) return false;
        const QFileInfo folder(chosen.first());
        if (!folder.isDir()) return false;
        const QString path = QDir::cleanPath(folder.absoluteFilePath());
        if (path == directory().absolutePath()) return false;
        setDirectory(path);
        ClearNameOnceShown(path);
        return true;
    }

    // The toolkit fills the name box again while it lists the new folder; it is emptied once the
    // folder is listed.
    void ClearNameOnceShown(const QString& folder) {
        name_->clear();
        auto* files = findChild<QFileSystemModel*>();
        if (files == nullptr) return;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(files, &QFileSystemModel::directoryLoaded, this,
                        [this, folder, once](const QString& loaded) {
                            if (QDir::cleanPath(loaded) != folder) return;
                            disconnect(*once);
                            QMetaObject::invokeMethod(
                                this,
                                [this] {
                                    if (name_ != nullptr) name_->clear();
                                },
                                Qt::QueuedConnection);
                        });
    }

    QPointer<QPushButton> accept_;
    QPointer<QLineEdit> name_;
};

class DialogPickers : public Pickers {
  public:
    QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                           const QString& initialFolder,
                           const std::vector<FileFilter>& moreFilters) override {
        return piko::ShowOpenDialog(ownerWindow, filter, initialFolder, moreFilters);
    }
    QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                           const QString& initialFolder) override {
        return piko::ShowSaveDialog(ownerWindow, filter, initialFolder);
    }
    QString BrowseForFolder(QWidget* ownerWindow, const QString& title,
                            const QString& initialFolder, int flags,
                            const FileFilter& files) override {
        return piko::BrowseForFolder(ownerWindow, title, initialFolder, flags, files);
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

QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter, const QString& initialFolder,
                       const std::vector<FileFilter>& moreFilters) {
    QFileDialog dialog(ownerWindow);
    SetUp(dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, initialFolder);
    QStringList filters{NameFilterOf(filter)};
    for (const FileFilter& more : moreFilters) filters << NameFilterOf(more);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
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
                        int /*flags*/, const FileFilter& files) {
    FolderOrFileDialog dialog(ownerWindow, title);
    SetUp(dialog, QFileDialog::AcceptOpen, QFileDialog::Directory, initialFolder);
    dialog.OpenFoldersOnEnter();
    if (files.pattern.isEmpty()) {
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        // A folder browser, not a file dialog: its name box asks for a folder, and it has no
        // file types to offer.
        dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("フォルダ名(&N):"));
        for (const char* name : {"fileTypeLabel", "fileTypeCombo"}) {
            if (auto* row = dialog.findChild<QWidget*>(QString::fromLatin1(name))) row->hide();
        }
    } else {
        // The type list says which files it offers beside the folders.
        dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("名前(&N):"));
        dialog.setNameFilter(NameFilterOf(files));
        dialog.TakeFiles();
    }
    ShowInstruction(dialog, title);
    return ChosenPath(dialog);
}

Pickers& SystemPickers() {
    static DialogPickers pickers;
    return pickers;
}

}  // namespace piko
