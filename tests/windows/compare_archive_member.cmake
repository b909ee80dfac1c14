# cmake -DARCHIVE=<zip> -DMEMBER=<name> -DEXPECTED=<file> -DWORK=<folder> -P compare_archive_member.cmake
# Fails unless the archive holds MEMBER at its top with the very bytes of EXPECTED.
file(REMOVE_RECURSE ${WORK})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${WORK} PATTERNS ${MEMBER})
if(NOT EXISTS ${WORK}/${MEMBER})
  message(FATAL_ERROR "${ARCHIVE} holds no ${MEMBER}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${MEMBER} ${EXPECTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "The ${MEMBER} in ${ARCHIVE} is not ${EXPECTED}")
endif()
message("${ARCHIVE} holds ${EXPECTED} as it is.")
