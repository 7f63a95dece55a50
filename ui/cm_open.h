// The open-file dialog for an old-format tree information file.
#pragma once

#include <QString>

#include "pickers.h"

class QWidget;

namespace piko {

// Modal. Starts in `initialFolder` with an empty file name and the one filter selected, accepts
// only an existing local file, and returns its full path; the empty text for a cancel.
QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                       const QString& initialFolder);

// The text a QFileDialog shows for a filter and from which it reads the pattern.
QString NameFilterOf(const FileFilter& filter);

}  // namespace piko
