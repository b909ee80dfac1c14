# The Windows release: an NSIS installer (Program Files, a Start-menu shortcut
# with the program's icon, an uninstaller registered with Windows) and a
# portable ZIP holding the single executable. `cpack` in the build directory
# makes both.
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${QUENMAR_COMPANY})
set(CPACK_PACKAGE_VERSION ${QUENMAR_SHORT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${PROJECT_NAME})
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${PROJECT_NAME})
set(CPACK_PACKAGE_EXECUTABLES Quenmar ${PROJECT_NAME})
# The linker strips the release build already; the packages hold that very
# file, the one the checks read (a second strip would stamp the time anew).
set(CPACK_STRIP_FILES OFF)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/QuenmarCPackNames.cmake)
# Whoever makes the packages, wherever and whenever: the same bytes.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuenmarCPackReproducible.cmake)

# A 64-bit installer for a 64-bit program: it runs where the program runs.
# The installer stores no file dates (installed files are dated when they
# are installed), so it does not depend on when its files were made.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\n  SetDateSave off")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_NSIS_DISPLAY_NAME ${PROJECT_NAME})
set(CPACK_NSIS_INSTALLED_ICON_NAME Quenmar.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/quenmar.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/quenmar.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# The installer keeps the install folder under the maker's key; the
# uninstaller removes that key (which the standard uninstall removes only
# later), then the maker's key unless something else of the maker's is there.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "DeleteRegKey SHCTX \\\"Software\\\\${QUENMAR_COMPANY}\\\\${PROJECT_NAME}\\\"
  DeleteRegKey /ifempty SHCTX \\\"Software\\\\${QUENMAR_COMPANY}\\\"")

include(CPack)
