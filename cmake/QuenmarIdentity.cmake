# Quenmar's identity: the one place that names the version, the release, the
# makers and the application id. Everything else (the program, the Windows
# version record, the desktop files, the picture tool, the tests) takes them
# from here, through the variables below or the configured header
# quenmar/identity.h of the target quenmar_identity.

# The version numbers come from project(); the release is dated here.
set(QUENMAR_RELEASE_DATE 2026-12-13)
set(QUENMAR_FIRST_YEAR 2024)
set(QUENMAR_COMPANY "The Quenmar developers")
set(QUENMAR_APP_ID org.quenmar.Quenmar)
set(QUENMAR_HOMEPAGE https://quenmar.org)

set(QUENMAR_SHORT_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
string(SUBSTRING ${QUENMAR_RELEASE_DATE} 0 4 QUENMAR_RELEASE_YEAR)
set(QUENMAR_COPYRIGHT "Copyright © ${QUENMAR_RELEASE_YEAR} ${QUENMAR_COMPANY}")
# The years of the credit lines: "2024–2026", or one year when they agree.
if(QUENMAR_FIRST_YEAR STREQUAL QUENMAR_RELEASE_YEAR)
  set(QUENMAR_COPYRIGHT_YEARS ${QUENMAR_RELEASE_YEAR})
else()
  set(QUENMAR_COPYRIGHT_YEARS "${QUENMAR_FIRST_YEAR}–${QUENMAR_RELEASE_YEAR}")
endif()
# The credit lines under the banners: the main window's, and the splash's,
# which the About box and the web page's About show too.
set(QUENMAR_MAIN_CREDIT "Fisher z-transformation calculator · © ${QUENMAR_RELEASE_YEAR} ${QUENMAR_COMPANY}")
set(QUENMAR_SPLASH_CREDIT "© ${QUENMAR_COPYRIGHT_YEARS} ${QUENMAR_COMPANY}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/identity.h.in ${PROJECT_BINARY_DIR}/include/quenmar/identity.h @ONLY)
add_library(quenmar_identity INTERFACE)
target_include_directories(quenmar_identity INTERFACE ${PROJECT_BINARY_DIR}/include)
