// What a drag brings to the window's boxes: the local path it carries, as bytes, and the drop
// action that takes only the path.
#pragma once

#include <string>

class QDropEvent;
class QMimeData;
class QUrl;

namespace piko {

// The local path a dropped address names, as the bytes the file system holds (a name that is
// not UTF-8 included); empty when it names no local file.
std::string LocalPathOf(const QUrl& url);

// The local path of the first local file or folder a drag carries; empty when it carries none.
std::string DroppedPath(const QMimeData* mime);

// Accepts the drag or drop as a link, or else a copy: the file manager must not move or delete
// anything.
void AcceptOnlyThePath(QDropEvent& drop);

}  // namespace piko
