# Fails when the statistics reach a function of the C library's mathematics
# that could round differently on another machine or in the page: one that
# is not exact and that elementary/ does not define.
#
#   cmake -DNM=nm -DLIBM=<libm.so> -DELEMENTARY=<its archive>
#         -DLIBRARIES=<archives> -DPROGRAMS=<executables> -P elementary_calls.cmake
#
# The functions of the C library's mathematics are the ones LIBM exports. An
# archive of LIBRARIES may call one if elementary/ defines it or it is exact;
# an executable of PROGRAMS may take one from the C library only if it is
# exact (elementary's definitions are linked into it, or it has a fault).

cmake_minimum_required(VERSION 3.25)

# Exact: a correctly rounded result (sqrt, fma), or one that is always
# representable.
set(exact sqrt fabs floor ceil trunc round lround llround rint lrint llrint nearbyint fmin fmax copysign
          ldexp scalbn scalbln frexp modf fma fmod)

function(symbols out)
  execute_process(COMMAND ${NM} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} ${ARGN} failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    # The last word of a symbol's line, without its version (exp@GLIBC_2.29).
    if(line MATCHES "^[0-9a-fA-F ]* [A-Za-z] ([^ @]+)(@.*)?$")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

symbols(math -D --defined-only ${LIBM})
symbols(defined --defined-only -g ${ELEMENTARY})
list(LENGTH math math_count)
if(math_count LESS 100 OR NOT "exp" IN_LIST math)
  message(FATAL_ERROR "${LIBM} does not look like the C library's mathematics: ${math_count} functions")
endif()
foreach(function exp log pow tanh)
  if(NOT function IN_LIST defined)
    message(FATAL_ERROR "elementary/ defines no ${function}: ${defined}")
  endif()
endforeach()

set(faults)
foreach(file IN LISTS LIBRARIES PROGRAMS)
  if(file IN_LIST LIBRARIES)
    symbols(calls -u ${file})
  else()
    # What an executable takes from shared libraries, stripped or not.
    symbols(calls -D -u ${file})
  endif()
  list(FILTER calls EXCLUDE REGEX "^_Z")
  foreach(call IN LISTS calls)
    if(NOT call IN_LIST math OR call IN_LIST exact)
      continue()
    endif()
    if(file IN_LIST LIBRARIES AND call IN_LIST defined)
      continue()
    endif()
    list(APPEND faults "${file} takes ${call} from the C library")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Not elementary/'s and not exact, so not the same digits everywhere:\n  ${text}\n"
                      "Add the function to elementary/ (or say why it is exact).")
endif()
message(STATUS "The statistics call no inexact function of the C library outside elementary/")
