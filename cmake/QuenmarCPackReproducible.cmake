# Run by cpack after it has made each package. The ZIP is rewritten by
# Debian's strip-nondeterminism: members in name order, each dated
# SOURCE_DATE_EPOCH (in UTC, whatever the time zone), modes 644 or 755, no
# owner. The installer needs nothing here (it stores no dates; see
# QuenmarWindowsPackage.cmake).
if(CPACK_GENERATOR STREQUAL "ZIP")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the ZIP would be dated by the clock. "
                        "bash dev.sh windows sets it to the time of the last commit.")
  endif()
  find_program(QUENMAR_STRIP_NONDETERMINISM strip-nondeterminism REQUIRED)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND ${QUENMAR_STRIP_NONDETERMINISM} --type zip --timestamp $ENV{SOURCE_DATE_EPOCH} ${package}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
