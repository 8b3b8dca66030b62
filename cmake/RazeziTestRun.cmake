# Runs one GoogleTest program and fails when it ended in the middle of its
# tests:
#   cmake [-DUNDER_WINE=ON] -P RazeziTestRun.cmake -- [EMULATOR...] PROGRAM [ARGS...]
# A program that calls exit(0), or whose code ends the process some other
# way with status 0, would otherwise pass. GoogleTest creates the file that
# TEST_PREMATURE_EXIT_FILE names as it starts and deletes it at its normal
# end, whatever the tests' outcome, so a file left behind is the sign.
# UNDER_WINE: the program runs under Wine, which is given the file's path on
# drive Z:, the Unix root in a prefix as Wine makes it.
set(command "")
set(seen_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(seen_separator)
    # An argument's own ";" must not split it.
    string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")
    list(APPEND command "${argument}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator ON)
  endif()
endforeach()
list(LENGTH command length)
if(length EQUAL 0)
  message(FATAL_ERROR "usage: cmake -P RazeziTestRun.cmake -- [EMULATOR...] PROGRAM [ARGS...]")
endif()

# Absolute, since a test may change the current folder; named after the
# command line, which differs between the tests that run at once (each
# has its own --gtest_filter, or is a program of its own).
string(SHA1 digest "${command}")
string(SUBSTRING "${digest}" 0 16 digest)
# In a script, CMAKE_CURRENT_BINARY_DIR is the current folder, the test's.
set(file "${CMAKE_CURRENT_BINARY_DIR}/gtest-running-${digest}")
file(REMOVE "${file}")
if(UNDER_WINE)
  string(REPLACE "/" "\\" windows_file "${file}")
  set(ENV{TEST_PREMATURE_EXIT_FILE} "Z:${windows_file}")
else()
  set(ENV{TEST_PREMATURE_EXIT_FILE} "${file}")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(EXISTS "${file}")
  file(REMOVE "${file}")
  message(FATAL_ERROR "the test program ended in the middle of its tests (status ${status})")
endif()
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the test program failed (status ${status})")
endif()
