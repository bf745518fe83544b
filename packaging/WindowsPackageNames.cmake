# Read by CPack for each generator: the setup program and the zip of one build get names
# of their own (Diruruzuz-1.2-win64-setup.exe, Diruruzuz-1.2-win64.zip).
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_DIRURUZUZ_BASE_NAME}-setup")
else()
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_DIRURUZUZ_BASE_NAME}")
endif()
