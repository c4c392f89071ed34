# `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr makes the Debian package
# (scripts/package does both). Library dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kestran-k510)
set(CPACK_PACKAGE_VENDOR "KESTRAN")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration program of the Tavrin K510 gaming mouse")
# The long description: lines under 80 columns (dpkg indents each by one space).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Assigns functions to the six buttons of the Tavrin K510 USB gaming mouse,\n"
       "edits its DPI stages, lighting and fire interval, keeps five profiles and\n"
       "records and plays macros. A udev rule gives the user at the seat access to\n"
       "the mouse and starts the program in the tray when the mouse is plugged in.")
set(CPACK_PACKAGE_CONTACT "KESTRAN K510 maintainers <kestran-k510@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The udev rule tags the mouse for systemd; Wayland sessions want Qt's Wayland platform and the
# Chinese interface a CJK font and Qt's own Chinese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "udev")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTRAN_HOMEPAGE_URL})
# Files under /etc are the administrator's: dpkg keeps their changes on upgrades.
if(KESTRAN_AUTOSTART_DIR MATCHES "^/etc/")
  file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles
       "${KESTRAN_AUTOSTART_DIR}/kestran-k510-autostart.desktop\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
endif()
include(CPack)
