// The folder browser for a new-format tree information folder.
#pragma once

#include <QString>

class QWidget;

namespace piko {

// Modal. Opens with `initialFolder` selected (accepting at once returns it), offers only folders,
// and returns the chosen folder's local path; the empty text for a cancel or for a folder that
// has no local path. `flags` are the browser's option bits, of which this platform needs none.
QString BrowseForFolder(QWidget* ownerWindow, const QString& title, const QString& initialFolder,
                        int flags);

}  // namespace piko
