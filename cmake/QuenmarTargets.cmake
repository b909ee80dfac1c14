# Warnings and sanitizers for every target of the project.
function(quenmar_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  # A binary that carries the day it was built cannot be rebuilt to the same
  # bytes: __DATE__, __TIME__ and __TIMESTAMP__ stop the build, always.
  target_compile_options(${target} PRIVATE -Werror=date-time)
  if(QUENMAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QUENMAR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${QUENMAR_SANITIZE} -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=${QUENMAR_SANITIZE})
  endif()
endfunction()

# quenmar_add_library(NAME SOURCES ... LIBS ...): one static library per folder.
function(quenmar_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  quenmar_target_options(${name})
endfunction()

# quenmar_add_test(NAME SOURCES ... LIBS ... [GUI] [ENVIRONMENT ...]):
# a GoogleTest executable whose cases are registered one by one with CTest.
# GUI tests run on the offscreen platform with a fixed locale.
function(quenmar_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  quenmar_target_options(${name})
  set(env "LC_ALL=C.UTF-8" ${ARG_ENVIRONMENT})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE Qt6::Test)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
