// The small dialog that asks which tree to export when an archive or a folder holds more than one
// of the selected format: the archive or folder named once above, a list of each tree's part
// inside it, OK and Cancel.
#pragma once

#include <QDialog>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

namespace piko {

class ArchiveChooser : public QDialog {
    Q_OBJECT

  public:
    // `container` and `parts` as the user reads them (UTF-8); the first part is selected.
    ArchiveChooser(const std::string& container, bool archive,
                   const std::vector<std::string>& parts, QWidget* parent = nullptr);

    // The row selected, if any.
    std::optional<std::size_t> Chosen() const;
    QListWidget* list() const { return list_; }
    QLabel* container() const { return container_; }

  private:
    std::size_t count_ = 0;
    QLabel* container_ = nullptr;
    QListWidget* list_ = nullptr;
};

// Shows the chooser modally over `owner`: the index of the part chosen, or nothing for a cancel.
std::optional<std::size_t> ChooseSourceTree(QWidget* owner, const std::string& container,
                                            bool archive, const std::vector<std::string>& parts);

}  // namespace piko
