# cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... -DDATADIR=... -DDRIVERDIR=...
#       -DAPP=ON|OFF -DVIRTUAL_INSTRUMENT=ON|OFF -DVERSION=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)  # script mode: today's policies

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  fail("cmake --install failed (${result}):\n${out}${err}")
endif()

set(programs "${BINDIR}/razezi-ep")
set(expected ${programs} "${DATADIR}/doc/razezi/README.md" "${DATADIR}/doc/razezi/LICENSE"
             "${DATADIR}/doc/razezi/docs/USER_GUIDE.md"
             "${DATADIR}/doc/razezi/docs/virtual-instrument.md"
             "${DATADIR}/doc/razezi/docs/images/window.png")
if(APP)
  list(APPEND programs "${BINDIR}/razezi")
  list(APPEND expected "${BINDIR}/razezi" "${DATADIR}/applications/razezi.desktop"
       "${DATADIR}/icons/hicolor/scalable/apps/razezi.svg")
endif()
if(VIRTUAL_INSTRUMENT)
  list(APPEND expected "${DRIVERDIR}/libhvdll.so")
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    fail("not installed: ${file}")
  endif()
endforeach()
foreach(program IN LISTS programs)
  execute_process(COMMAND test -x "${PREFIX}/${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("not executable: ${program}")
  endif()
endforeach()

if(APP)
  set(entry "${PREFIX}/${DATADIR}/applications/razezi.desktop")
  file(STRINGS "${entry}" lines)
  foreach(line "Name=RaZezi" "Exec=razezi" "Icon=razezi")
    if(NOT line IN_LIST lines)
      fail("razezi.desktop lacks ${line}")
    endif()
  endforeach()
  find_program(validate desktop-file-validate)
  if(validate)
    execute_process(COMMAND ${validate} "${entry}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # Hints are advice; errors and warnings are not.
    if(NOT result EQUAL 0 OR out MATCHES "(error|warning):" OR err MATCHES "(error|warning):")
      fail("desktop-file-validate rejects razezi.desktop:\n${out}${err}")
    endif()
  else()
    message(STATUS "desktop-file-validate not found: the entry's syntax is not checked")
  endif()
endif()

# Run from the prefix with nothing pointing at the build: the program must
# load its driver library through its own RUNPATH.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
                        "${PREFIX}/${BINDIR}/razezi-ep" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "usage: razezi-ep")
  fail("the installed razezi-ep --help failed (${result}):\n${out}${err}")
endif()

# Each program tells its version and ends, the window's without a display.
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          "${PREFIX}/${program}" --version
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "${name} ${VERSION}\n")
    fail("${program} --version (${result}):\n${out}${err}")
  endif()
endforeach()

if(NOT VIRTUAL_INSTRUMENT)
  return()
endif()

# Which libhvdll.so the loader picks for `program`, with LD_LIBRARY_PATH set
# to `library_path` (empty: unset).
function(driver_of program library_path out_var)
  if(library_path)
    set(env_arguments "LD_LIBRARY_PATH=${library_path}")
  else()
    set(env_arguments --unset=LD_LIBRARY_PATH)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env_arguments} ldd "${PREFIX}/${program}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out MATCHES "libhvdll\\.so => ([^ \n]+)")
    fail("ldd ${program} does not resolve libhvdll.so (${result}):\n${out}${err}")
  endif()
  file(REAL_PATH "${CMAKE_MATCH_1}" resolved)
  set(${out_var} "${resolved}" PARENT_SCOPE)
endfunction()

file(REAL_PATH "${PREFIX}/${DRIVERDIR}/libhvdll.so" installed_driver)
# A maker's library at run time: another libhvdll.so on LD_LIBRARY_PATH wins.
set(maker_folder "${PREFIX}-maker")
file(REMOVE_RECURSE "${maker_folder}")
file(COPY "${installed_driver}" DESTINATION "${maker_folder}")
file(REAL_PATH "${maker_folder}/libhvdll.so" maker_driver)
foreach(program IN LISTS programs)
  driver_of("${program}" "" found)
  if(NOT found STREQUAL installed_driver)
    fail("${program} loads ${found}, not the installed ${installed_driver}")
  endif()
  driver_of("${program}" "${maker_folder}" found)
  if(NOT found STREQUAL maker_driver)
    fail("with LD_LIBRARY_PATH=${maker_folder}, ${program} loads ${found}")
  endif()
endforeach()
file(REMOVE_RECURSE "${maker_folder}")
