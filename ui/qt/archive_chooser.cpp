#include "archive_chooser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "spoken_caption.h"

namespace piko {

ArchiveChooser::ArchiveChooser(const std::vector<std::string>& candidates, QWidget* parent)
    : QDialog(parent), candidates_(candidates) {
    setObjectName("ArchiveChooser");
    setWindowTitle(QString::fromUtf8("エクスポート元の選択"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8(
        "アーカイブの中にPIKOのデータが複数あります。エクスポートするものを選んでください(&L):"));
    list_ = new QListWidget;
    list_->setObjectName("lstCandidates");
    for (const std::string& candidate : candidates_)
        list_->addItem(QString::fromStdString(candidate));
    list_->setCurrentRow(0);
    // The label names the list for the keyboard (its access key) and for a screen reader.
    label->setBuddy(list_);
    list_->setAccessibleName(QString::fromStdString(SpokenCaption(label->text().toStdString())));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    list_->setFocus(Qt::OtherFocusReason);
}

std::string ArchiveChooser::Chosen() const {
    const int row = list_->currentRow();
    return row >= 0 && static_cast<std::size_t>(row) < candidates_.size() ? candidates_[row]
                                                                          : std::string();
}

std::optional<std::string> ChooseArchiveTree(QWidget* owner,
                                             const std::vector<std::string>& candidates) {
    ArchiveChooser chooser(candidates, owner);
    if (chooser.exec() != QDialog::Accepted || chooser.Chosen().empty()) return std::nullopt;
    return chooser.Chosen();
}

}  // namespace piko
