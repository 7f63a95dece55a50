// The three modal pickers: the open-file dialog for an old-format tree information file, the
// save-file dialog for the destination document and the folder browser for a new-format tree
// information folder. The window holds a Pickers and never calls a dialog itself, so that tests
// can answer in the dialogs' place.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace piko {

// One entry of a file dialog's type list: the text shown, and the pattern that decides which
// files are listed.
struct FileFilter {
    QString description;
    QString pattern;
    bool operator==(const FileFilter&) const = default;
};

// Each picker is modal, starts in `initialFolder`, offers only local files and folders, and
// returns the chosen path, or the empty text for a cancel or a failure.

// Starts with an empty file name and `filter` selected, `moreFilters` offered after it in the
// type list; accepts only an existing file.
QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter, const QString& initialFolder,
                       const std::vector<FileFilter>& moreFilters = {});

// Starts with an empty file name; returns the name as chosen or typed, without adding an
// extension and without asking about an existing file.
QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                       const QString& initialFolder);

// Opens with `initialFolder` selected (accepting at once returns it) and offers folders and,
// beside them, the files that `files` lists (none when its pattern is empty); it returns a folder
// or an existing file. `flags` are the browser's option bits, of which this platform needs none.
QString BrowseForFolder(QWidget* ownerWindow, const QString& title, const QString& initialFolder,
                        int flags, const FileFilter& files = {});

// The text a file dialog shows for a filter and from which it reads the pattern.
QString NameFilterOf(const FileFilter& filter);

class Pickers {
  public:
    virtual ~Pickers() = default;
    virtual QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                                   const QString& initialFolder,
                                   const std::vector<FileFilter>& moreFilters) = 0;
    virtual QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                                   const QString& initialFolder) = 0;
    virtual QString BrowseForFolder(QWidget* ownerWindow, const QString& title,
                                    const QString& initialFolder, int flags,
                                    const FileFilter& files) = 0;
};

// The real dialogs.
Pickers& SystemPickers();

}  // namespace piko
