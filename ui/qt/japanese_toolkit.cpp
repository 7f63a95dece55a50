/*
 * Switches Qt's own texts and the default locale to Japanese, changing neither unless the
 * translation file loads first.
 */
#include "japanese_toolkit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace piko {

bool UseJapaneseToolkitTexts(QTranslator& translator) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Names are tried from specific to general, so a plain qtbase_ja.qm also serves ja_JP.
    if (!translator.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(&translator);
    QLocale::setDefault(japanese);
    return true;
}

}  // namespace piko
