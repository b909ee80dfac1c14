# The release notes: the release as the identity names it (the same values
# as the AppStream release) and the changes of debian/changelog's newest
# entry, written to release-notes.txt in the build tree. bash dev.sh release
# adds the list of files and the commit.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)
file(READ ${PROJECT_SOURCE_DIR}/debian/changelog changelog)
# The newest entry runs from its header line to the first " -- " line.
string(FIND "${changelog}" "\n -- " entry_end)
if(entry_end EQUAL -1 OR NOT changelog MATCHES "^[^\n]* \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog: no entry at the top to take the release notes from")
endif()
set(QUENMAR_CHANGELOG_VERSION ${CMAKE_MATCH_1})
# Its changes: the lines between, without the blank lines around them.
string(FIND "${changelog}" "\n" header_end)
math(EXPR changes_length "${entry_end} - ${header_end}")
string(SUBSTRING "${changelog}" ${header_end} ${changes_length} changes)
string(REGEX MATCH "\n*(.*[^\n])" _ "${changes}")
set(QUENMAR_CHANGELOG_CHANGES "${CMAKE_MATCH_1}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/release-notes.txt.in ${PROJECT_BINARY_DIR}/release-notes.txt @ONLY)
