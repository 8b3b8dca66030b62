include(GoogleTest)

if(WIN32)
  # Debian has no GoogleTest for MinGW; its googletest package ships the
  # sources, built here with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest and so on, as find_package does.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Listing the tests runs each program under Wine, which is up while
  # ctest runs (./test starts it), not while the build runs.
  set(razezi_discovery_mode PRE_TEST)
else()
  find_package(GTest REQUIRED)
  set(razezi_discovery_mode POST_BUILD)
endif()

# razezi_add_test(NAME SOURCES ... LIBS ...): a GoogleTest executable whose
# tests CTest lists one by one.
function(razezi_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE ${razezi_discovery_mode}
                       PROPERTIES TIMEOUT 600)
endfunction()
