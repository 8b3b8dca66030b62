include(GoogleTest)

if(WIN32)
  # Debian has no GoogleTest for MinGW; its googletest package ships the
  # sources, built here with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest and so on, as find_package does.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# razezi_add_test(NAME SOURCES ... LIBS ... [PROPERTIES ...]): a GoogleTest
# executable whose tests CTest lists one by one, with the test properties
# given. On Windows it leaves out the sources that
# RAZEZI_POSIX_ONLY_TESTS names (tests/CMakeLists.txt), and the executable
# when nothing is left. In a cross-built tree CTest runs each test program
# once, under the emulator (Wine): a process start there costs seconds on a
# loaded machine, so one per test would cost minutes; GoogleTest's output
# names the tests that failed. A cross-built tree configured without an
# emulator builds the test programs and runs none. Every test runs
# through RazeziTestRun.cmake, which fails it when the program ended in the
# middle of its tests, even with status 0.
set(RAZEZI_TEST_RUN ${CMAKE_CURRENT_LIST_DIR}/RazeziTestRun.cmake)
function(razezi_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(WIN32)
    set(kept "")
    foreach(source IN LISTS ARG_SOURCES)
      cmake_path(ABSOLUTE_PATH source NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests)
      if(NOT path IN_LIST RAZEZI_POSIX_ONLY_TESTS)
        list(APPEND kept ${source})
      endif()
    endforeach()
    if(NOT kept)
      return()
    endif()
    set(ARG_SOURCES ${kept})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DUNDER_WINE=ON -P ${RAZEZI_TEST_RUN} --
                                    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
      set_tests_properties(${name} PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
    endif()
    return()
  endif()
  razezi_discover_tests(${name} PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
endfunction()

# razezi_discover_tests(TARGET [gtest_discover_tests options]): the tests of
# a GoogleTest program of the Linux tree, one CTest test each, each run
# through RazeziTestRun.cmake. gtest_discover_tests puts a target's emulator
# before the program, in its listing as in every test.
function(razezi_discover_tests target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-P;${RAZEZI_TEST_RUN};--")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()
