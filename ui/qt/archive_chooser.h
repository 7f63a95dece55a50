// The small dialog that asks which tree to export when an archive holds more than one of the
// selected format: a list of the ready sources, OK and Cancel.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace piko {

class ArchiveChooser : public QDialog {
    Q_OBJECT

  public:
    // `candidates` are sources as the user reads them (UTF-8); the first is selected.
    ArchiveChooser(const std::vector<std::string>& candidates, QWidget* parent = nullptr);

    // The selected source.
    std::string Chosen() const;
    QListWidget* list() const { return list_; }

  private:
    std::vector<std::string> candidates_;
    QListWidget* list_ = nullptr;
};

// Shows the chooser modally over `owner`: the source chosen, or nothing for a cancel.
std::optional<std::string> ChooseArchiveTree(QWidget* owner,
                                             const std::vector<std::string>& candidates);

}  // namespace piko
