#include "pickers.h"

#include "browse_for_folders.h"
#include "cm_open.h"
#include "cm_save.h"

namespace piko {

namespace {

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

Pickers& SystemPickers() {
    static DialogPickers pickers;
    return pickers;
}

}  // namespace piko
