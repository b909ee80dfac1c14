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

# The stages a test belongs to: every test names at least one of them among
# its labels (`ctest -L gui` runs those alone).
set(QUENMAR_TEST_STAGES unit gui e2e fuzz package windows web reproducible)

# The one way a test is registered with CTest, in one of two forms:
#
#   quenmar_add_test(<name> LABELS <labels>... SOURCES ... [LIBS ...] [TIMEOUT s])
#     a GoogleTest executable, whose cases become CTest tests one by one, in
#     the C.UTF-8 locale; with the label gui, with the widget tests' own main
#     (tests/gui_test_main.cpp: the offscreen platform, one QApplication).
#   quenmar_add_test(<name> LABELS <labels>... COMMAND <command> <args>...
#                    [TIMEOUT s] [ENVIRONMENT var=value...] [PROPERTIES <test properties>...])
#     one CTest test running the command.
#
# TIMEOUT is 120 s unless given. A test either passes or fails, with its
# reason: no skip code is set here, and a source that calls GTEST_SKIP stops
# the configuration.
function(quenmar_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;SOURCES;LIBS;COMMAND;ENVIRONMENT;PROPERTIES" ${ARGN})
  set(stages ${ARG_LABELS})
  string(REPLACE ";" "|" known "${QUENMAR_TEST_STAGES}")
  list(FILTER stages INCLUDE REGEX "^(${known})$")
  if(NOT stages)
    message(FATAL_ERROR "quenmar_add_test(${name}): LABELS names none of the stages ${QUENMAR_TEST_STAGES}")
  endif()
  if((ARG_SOURCES AND ARG_COMMAND) OR (NOT ARG_SOURCES AND NOT ARG_COMMAND))
    message(FATAL_ERROR "quenmar_add_test(${name}): give SOURCES (a GoogleTest executable) or COMMAND")
  endif()
  if(ARG_SOURCES AND ARG_ENVIRONMENT)
    # gtest_discover_tests would spread a list over the properties after it.
    message(FATAL_ERROR "quenmar_add_test(${name}): ENVIRONMENT is for a COMMAND; a GoogleTest case sets its own")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()

  if(ARG_COMMAND)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
    if(ARG_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    return()
  endif()

  # CTest would count a skipped case as passed.
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    file(STRINGS ${source} skips REGEX "GTEST_SKIP")
    if(skips)
      message(FATAL_ERROR "${source} calls GTEST_SKIP: a case that cannot run fails, with its reason")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  quenmar_target_options(${name})
  if("gui" IN_LIST ARG_LABELS)
    target_link_libraries(${name} PRIVATE quenmar_gui_test_main Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # A DISABLED_ case runs like any other.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT LC_ALL=C.UTF-8 TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" DISABLED FALSE)
endfunction()

# quenmar_add_e2e(DRIVER name SCENARIOS ... ARGS ... [LABELS ...] [TIMEOUT s] [PROPERTIES ...]):
# the end-to-end scenarios on one driver, each a test "e2e_<driver>_<scenario>"
# run by the one runner, labelled e2e, the driver and LABELS (the stage of a
# cross build). The program's runs take turns (one lock): each starts its own
# display, but two four-second start-ups would compete for the cores.
function(quenmar_add_e2e)
  cmake_parse_arguments(ARG "" "DRIVER;TIMEOUT" "SCENARIOS;ARGS;LABELS;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  string(REPLACE "-" "_" driver ${ARG_DRIVER})
  foreach(scenario IN LISTS ARG_SCENARIOS)
    quenmar_add_test(e2e_${driver}_${scenario} LABELS e2e ${ARG_DRIVER} ${ARG_LABELS} TIMEOUT ${ARG_TIMEOUT}
      COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/run.py
              --driver ${ARG_DRIVER} --scenario ${scenario} ${ARG_ARGS}
      PROPERTIES RESOURCE_LOCK quenmar_e2e ${ARG_PROPERTIES})
  endforeach()
endfunction()
