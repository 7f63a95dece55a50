# The Debian package: `cpack -G DEB` in a build folder. Its dependencies are read from the
# program's libraries by dpkg-shlibdeps. The copyright file, the changelog and the manual pages
# are installed by data/CMakeLists.txt, where Debian's policy expects them.
set(CPACK_PACKAGE_NAME "piko2fennick")
set(CPACK_PACKAGE_VENDOR "${PIKO_DEVELOPERS}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Exports PIKO bookmark data into a Fennick tree document")
# Debian shows each line as it stands: at most 80 columns, with the leading space it gets.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "PIKO to Fennick moves the folder tree and the pages (title, address, memo)\n"
  "that PIKO keeps on disk, in its old or its new format, into one Fennick\n"
  "tree document (*.fk). It has a Japanese window and a command-line mode:\n"
  "piko2fennick SOURCE DESTINATION.")
set(CPACK_PACKAGE_CONTACT "${PIKO_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Japanese captions need a font that has the glyphs; the toolkit's own buttons and dialogs speak
# Japanese with its translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic, qt6-translations-l10n")

include(CPack)
