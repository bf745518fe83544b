# The Windows setup program and the portable zip, made by CPack from the cross build
# (scripts/package-windows.sh does the whole job):
#   cpack --config <build-win64>/CPackConfig.cmake
# Both hold the same files: bin\diruruzuz.exe with the Windows help page beside it (F1
# looks for it there), bin\diruruzuz-scan.exe, and LICENSE.txt. The setup program adds a
# Start menu shortcut and an uninstaller that removes exactly the files it installed, so the
# recovered photos and the temporary finds, which never lie among them, stay.

if(NOT TARGET diruruzuz-windows)
  return()
endif()

set(windows_bits 32)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(windows_bits 64)
endif()

# tools/ installs diruruzuz-scan.exe into bin as well.
install(TARGETS diruruzuz-windows RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/resources/help/diruruzuz-help-windows.html
        DESTINATION bin RENAME diruruzuz-help.html)
# Notepad on older Windows shows a text with Unix line ends as one long line: the packages
# hold the licence with CR LF line ends.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(REPLACE "\r\n" "\n" licence_text "${licence_text}")
string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${licence_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Diruruzuz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Diruruzuz developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Recover deleted JPEG photos from memory cards")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Diruruzuz)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Diruruzuz)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
# Diruruzuz-1.2-win64-setup.exe and Diruruzuz-1.2-win64.zip: the name is set per generator,
# from a CPACK_ variable, as only those reach CPack.
set(CPACK_DIRURUZUZ_BASE_NAME Diruruzuz-${PROJECT_VERSION}-win${windows_bits})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/WindowsPackageNames.cmake)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

# The setup program: the licence page, the Start menu folder with the wizard and its help,
# and the entry of "Apps and features" with the version, the publisher and the icon.
set(CPACK_NSIS_PACKAGE_NAME "Diruruzuz ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Diruruzuz ${PROJECT_VERSION}")
if(windows_bits EQUAL 64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/windows/diruruzuz.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/windows/diruruzuz.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\diruruzuz.exe")
set(CPACK_PACKAGE_EXECUTABLES diruruzuz Diruruzuz)
set(CPACK_NSIS_MENU_LINKS "bin/diruruzuz-help.html" "Diruruzuz Help")
set(CPACK_NSIS_URL_INFO_ABOUT "https://www.diruruzuz.example/diruruzuz/")
set(CPACK_NSIS_HELP_LINK "https://www.diruruzuz.example/diruruzuz/help.php")
set(CPACK_NSIS_CONTACT "maintainers@diruruzuz.example")
set(CPACK_NSIS_MODIFY_PATH OFF)
include(CPack)
