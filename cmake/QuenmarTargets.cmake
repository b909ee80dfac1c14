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

# quenmar_add_e2e(DRIVER name SCENARIOS ... ARGS ... [TIMEOUT s] [PROPERTIES ...]):
# the end-to-end scenarios on one driver, each a CTest test "e2e_<driver>_<scenario>"
# run by the one runner. The program's runs take turns (one lock): each starts
# its own display, but two four-second start-ups would compete for the cores.
function(quenmar_add_e2e)
  cmake_parse_arguments(ARG "" "DRIVER;TIMEOUT" "SCENARIOS;ARGS;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  string(REPLACE "-" "_" driver ${ARG_DRIVER})
  foreach(scenario IN LISTS ARG_SCENARIOS)
    add_test(NAME e2e_${driver}_${scenario}
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/run.py
                     --driver ${ARG_DRIVER} --scenario ${scenario} ${ARG_ARGS})
    set_tests_properties(e2e_${driver}_${scenario} PROPERTIES
                         TIMEOUT ${ARG_TIMEOUT} RESOURCE_LOCK quenmar_e2e LABELS "e2e;${ARG_DRIVER}"
                         ${ARG_PROPERTIES})
  endforeach()
endfunction()
