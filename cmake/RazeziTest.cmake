find_package(GTest REQUIRED)
include(GoogleTest)

# razezi_add_test(NAME SOURCES ... LIBS ...): a GoogleTest executable whose
# tests CTest lists one by one.
function(razezi_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endfunction()
