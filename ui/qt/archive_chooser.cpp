/*
 * Builds a modal list of parts and turns the user's pick into an index into the vector the caller
 * passed. Rows are added in that vector's order and the row number is returned as it stands, so
 * sorting or filtering the list would make the caller export a different tree. The selection is
 * read only after the dialog has been accepted.
 */
#include "archive_chooser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "spoken_caption.h"

namespace piko {

ArchiveChooser::ArchiveChooser(const std::string& container, bool archive,
                               const std::vector<std::string>& parts, QWidget* parent)
    : QDialog(parent), count_(parts.size()) {
    setObjectName("ArchiveChooser");
    setWindowTitle(QString::fromUtf8("エクスポート元の選択"));
    // The widgets below are made without a parent; adding them to this layout gives them to the
    // dialog, which deletes them.
    auto* layout = new QVBoxLayout(this);
    // The archive or folder, named once; its name is shown as it reads, never as markup.
    container_ = new QLabel(QString::fromStdString(container));
    container_->setObjectName("lblContainer");
    container_->setTextFormat(Qt::PlainText);
    container_->setWordWrap(true);
    container_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* label =
        new QLabel(QString::fromUtf8(archive ? "アーカイブの中にPIKOのデータが複数あります。エクス"
                                               "ポートするものを選んでください(&L):"
                                             : "フォルダの中にPIKOのデータが複数あります。エクスポ"
                                               "ートするものを選んでください(&L):"));
    list_ = new QListWidget;
    list_->setObjectName("lstCandidates");
    for (const std::string& part : parts) list_->addItem(QString::fromStdString(part));
    // With no parts there is no row to select and the current row stays -1, which Chosen turns
    // into nullopt.
    list_->setCurrentRow(0);
    // The label names the list for the keyboard (its access key) and for a screen reader.
    label->setBuddy(list_);
    // Taken from the visible label, less its "(&L):", so a change of that text reaches the screen
    // reader too.
    list_->setAccessibleName(QString::fromStdString(SpokenCaption(label->text().toStdString())));
    list_->setAccessibleDescription(container_->text());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    layout->addWidget(container_);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    list_->setFocus(Qt::OtherFocusReason);
}

std::optional<std::size_t> ArchiveChooser::Chosen() const {
    const int row = list_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= count_) return std::nullopt;
    return static_cast<std::size_t>(row);
}

std::optional<std::size_t> ChooseSourceTree(QWidget* owner, const std::string& container,
                                            bool archive, const std::vector<std::string>& parts) {
    ArchiveChooser chooser(container, archive, parts, owner);
    // A cancelled dialog still has a current row, so the result of exec must be tested before
    // Chosen is asked.
    if (chooser.exec() != QDialog::Accepted) return std::nullopt;
    return chooser.Chosen();
}

}  // namespace piko
