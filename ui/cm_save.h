// The save-file dialog for the destination tree document.
#pragma once

#include <QString>

#include "pickers.h"

class QWidget;

namespace piko {

// Modal. Starts in `initialFolder` with an empty file name and the one filter selected, and
// returns the full path the user chose or typed, exactly: no extension is added and an existing
// file is returned without any question (the Run button asks). The empty text for a cancel.
QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                       const QString& initialFolder);

}  // namespace piko
