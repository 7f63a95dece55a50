#include "dropped_path.h"

#include <QByteArray>
#include <QDropEvent>
#include <QFile>
#include <QList>
#include <QMimeData>
#include <QUrl>

namespace piko {

std::string LocalPathOf(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    const QString host = url.host();
    if (!host.isEmpty() && host != QStringLiteral("localhost")) {
        // Another machine's share, as the toolkit names it.
        return QFile::encodeName(url.toLocalFile()).toStdString();
    }
    // The percent-encoded path keeps every byte, also those of a name that is no UTF-8, which the
    // toolkit's own decoding would replace.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return QByteArray::fromPercentEncoding(encoded).toStdString();
}

std::string DroppedPath(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    for (const QUrl& url : urls) {
        std::string path = LocalPathOf(url);
        if (!path.empty()) return path;
    }
    return {};
}

void AcceptOnlyThePath(QDropEvent& drop) {
    if (drop.possibleActions() & Qt::LinkAction) {
        drop.setDropAction(Qt::LinkAction);
    } else if (drop.possibleActions() & Qt::CopyAction) {
        drop.setDropAction(Qt::CopyAction);
    } else {
        drop.setDropAction(drop.proposedAction());
    }
    drop.accept();
}

}  // namespace piko
