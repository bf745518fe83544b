# What a desktop installation needs beside the programs (their own install rules are in
# wizard/ and tools/), and the Debian package that CPack makes of all install rules:
#   cpack --config <build>/CPackConfig.cmake   (scripts/package.sh does the whole job)
# Windows builds make the setup programs and the zip instead (WindowsPackaging.cmake).

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackaging.cmake)
  return()
endif()
if(NOT UNIX OR APPLE)
  return()
endif()
include(GNUInstallDirs)

set(DIRURUZUZ_METAINFO_ID example.diruruzuz.diruruzuz)
set(DIRURUZUZ_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/diruruzuz)

# The manual page of the headless tool, compressed as Debian keeps manual pages.
find_program(DIRURUZUZ_GZIP gzip REQUIRED)
set(manual_page ${PROJECT_BINARY_DIR}/man/diruruzuz-scan.1.gz)
add_custom_command(
  OUTPUT ${manual_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/diruruzuz-scan.1
          ${PROJECT_BINARY_DIR}/man/diruruzuz-scan.1
  COMMAND ${DIRURUZUZ_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/diruruzuz-scan.1
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/diruruzuz-scan.1
  COMMENT "Compressing the manual page diruruzuz-scan.1"
  VERBATIM)
add_custom_target(manual-page ALL DEPENDS ${manual_page})
install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Where software centres look for the program's description.
install(FILES ${PROJECT_SOURCE_DIR}/resources/${DIRURUZUZ_METAINFO_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licence notice in Debian's machine-readable copyright form; the licence's full text is
# the one every Debian system keeps in /usr/share/common-licenses/GPL-3.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${DIRURUZUZ_DOC_DIR})

# The Debian package. Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps), so they follow the build rather than a list kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME diruruzuz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Diruruzuz developers")
set(CPACK_PACKAGE_CONTACT "The Diruruzuz developers <maintainers@diruruzuz.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover deleted JPEG photos from memory cards")
set(CPACK_PACKAGE_DESCRIPTION
    "Diruruzuz reads a memory card's volume raw, sector by sector, recognises JPEG photos by
their content, deleted ones included, and writes the photos you choose into a folder, byte
for byte as they lay on the card. It never writes to the card.
.
The package holds the wizard (diruruzuz), which shows the finds as thumbnails to tick,
and the command-line scanner diruruzuz-scan, for scripts and for images of failing cards.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.diruruzuz.example/diruruzuz/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
