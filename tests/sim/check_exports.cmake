# cmake -DLIBRARY=<libhvdll.so> -P check_exports.cmake
# The library must export the driver's six operations and the name of the
# instrument, which the program looks up at run time, and nothing else.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${listing}")
list(TRANSFORM names STRIP)
list(SORT names)
set(expected DriverClose DriverConfigure DriverInstrumentName DriverOpen DriverReadScan
    DriverSetMode DriverSetScanTime)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
