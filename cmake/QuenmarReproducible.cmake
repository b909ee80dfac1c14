# The Windows build gives the same bytes whatever folder it runs in and
# whenever it runs. (The Debian package build gets the same from
# dpkg-buildflags, which maps its folder away.)
if(WIN32)
  # Source files, generated files and Qt's headers are named relative to
  # their trees wherever __FILE__ or debug information names them. Later maps
  # are tried first: the build tree may lie inside the source tree.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  if(QT6_INSTALL_PREFIX AND NOT QT6_INSTALL_PREFIX STREQUAL "/usr")
    add_compile_options(-ffile-prefix-map=${QT6_INSTALL_PREFIX}/=qt/)
  endif()
  # The linker writes no time into the PE header.
  add_link_options(-Wl,--no-insert-timestamp)
  # Static libraries with zero dates, owners and modes (Debian's ar does this
  # by default; said here so that no other ar changes it).
  set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endif()
