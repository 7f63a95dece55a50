// The toolkit's own texts (standard buttons, file dialogs, progress dialogs) in Japanese, whatever
// the user's locale: the window is Japanese, so everything in it is.
#pragma once

class QTranslator;

namespace piko {

// Loads Qt's Japanese translations into `translator` (which must outlive the application's use
// of it), installs it, and makes Japanese the default locale. False, and nothing installed, when
// the translations are missing; the toolkit's texts then stay in English.
bool UseJapaneseToolkitTexts(QTranslator& translator);

}  // namespace piko
