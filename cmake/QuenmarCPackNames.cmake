# Read by cpack for each generator: the installer and the portable archive
# get names that say which is which.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-portable")
  # The archive holds Quenmar.exe itself, not a folder around it.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
