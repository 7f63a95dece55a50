// The three modal pickers as the main window reaches them. The window holds a Pickers and never
// calls a dialog itself, so that tests can answer in the dialogs' place.
#pragma once

#include <QString>

class QWidget;

namespace piko {

// One entry of a file dialog's type list: the text shown, and the pattern that decides which
// files are listed.
struct FileFilter {
    QString description;
    QString pattern;
    bool operator==(const FileFilter&) const = default;
};

class Pickers {
  public:
    virtual ~Pickers() = default;
    // Each returns the chosen path, or the empty text for a cancel or a failure.
    virtual QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                                   const QString& initialFolder) = 0;
    virtual QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                                   const QString& initialFolder) = 0;
    virtual QString BrowseForFolder(QWidget* ownerWindow, const QString& title,
                                    const QString& initialFolder, int flags) = 0;
};

// The real dialogs.
Pickers& SystemPickers();

}  // namespace piko
