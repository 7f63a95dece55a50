#include "program_identity.h"

#include <QDirIterator>

namespace piko {

QIcon ProgramIcon() {
    QIcon icon;
    // Each file's size is read from the file itself.
    QDirIterator sizes(QStringLiteral(":/piko2fennick/hicolor"), {QStringLiteral("*.png")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) icon.addFile(sizes.next());
    return icon;
}

QString DesktopEntryName() { return QStringLiteral(PIKO_APP_ID); }

}  // namespace piko
