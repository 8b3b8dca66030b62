# cmake -DOBJDUMP=<objdump> -DFILE=<exe or dll> -DMAGIC=<PE32|PE32+>
#       [-DORDINALS=1,2,3 [-DNAMES=Name1,Name2]] [-DLOADS_DRIVER=ON] [-DMANIFEST=ON]
#       [-DICON=NAME] -P check_binary.cmake
# LOADS_DRIVER: a program that loads hvdll.dll itself, so must not import it.
# MANIFEST: a program that carries the application manifest.
# ICON: a program whose icon is the icon group NAME among its resources.
# A Windows binary of the build, read with objdump -p (it cannot always run
# here): its format, the DLLs it needs, and for a driver library its exports.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${FILE}")
endif()

if(NOT dump MATCHES "\nMagic[\t ]+[0-9a-f]+[\t ]+\\(([A-Z0-9+]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL MAGIC)
  message(FATAL_ERROR "${FILE}: not ${MAGIC} (${CMAKE_MATCH_1})")
endif()

# The runtime is linked statically: nothing but the system's own DLLs and the
# driver library may be needed, so that the programs run from a folder copied
# onto any Windows machine.
# Names of DLLs are compared in capitals, as Windows does not tell cases apart.
# VERSION.DLL reads the driver library's file version for a recording's
# description.
set(allowed ADVAPI32.DLL COMCTL32.DLL COMDLG32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL OLE32.DLL
    SHELL32.DLL USER32.DLL VERSION.DLL)
if(NOT LOADS_DRIVER)
  list(APPEND allowed HVDLL.DLL)
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
foreach(dll IN LISTS imports)
  string(TOUPPER "${dll}" upper)
  if(NOT upper IN_LIST allowed)
    message(FATAL_ERROR "${FILE} needs ${dll}, which is not a system DLL (all: ${imports})")
  endif()
endforeach()
message(STATUS "${FILE}: ${MAGIC}, needs ${imports}")

if(DEFINED ORDINALS)
  # Exported by these ordinals, and by no names but NAMES: the operations
  # by number only, as the maker's library.
  string(REGEX MATCH "Export Address Table -- Ordinal Base [0-9]+\n([^\n]+\n)*" table "${dump}")
  string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" entries "${table}")
  list(TRANSFORM entries REPLACE "\\+base\\[ *([0-9]+)\\]" "\\1")
  string(REPLACE "," ";" ORDINALS "${ORDINALS}")
  if(NOT entries STREQUAL ORDINALS)
    message(FATAL_ERROR "${FILE} exports ordinals '${entries}', expected '${ORDINALS}'")
  endif()
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" named "${dump}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exported "${named}")
  list(TRANSFORM exported REPLACE "\\[ *[0-9]+\\] " "")
  list(SORT exported)
  string(REPLACE "," ";" NAMES "${NAMES}")
  list(SORT NAMES)
  if(NOT exported STREQUAL NAMES)
    message(FATAL_ERROR "${FILE} exports the names '${exported}', expected '${NAMES}'")
  endif()
endif()

if(MANIFEST)
  # The resource Windows reads at the start: type RT_MANIFEST (0x18), id 1.
  # objdump prints each type's entry, then the tree under it.
  string(REGEX MATCH "\n[0-9a-f]+   Entry: ID: 0x000018,[^\n]*\n(([0-9a-f]+    [^\n]*\n)*)"
         tree "${dump}")
  if(NOT tree OR NOT CMAKE_MATCH_1 MATCHES "\n?[0-9a-f]+     Entry: ID: 0x000001,")
    message(FATAL_ERROR "${FILE} has no manifest resource (RT_MANIFEST, id 1)")
  endif()
  # And what it says, in the resource's own bytes.
  foreach(line IN ITEMS "requestedExecutionLevel level=\"asInvoker\""
                        ">PerMonitorV2, PerMonitor</dpiAwareness>"
                        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"")
    file(STRINGS ${FILE} found REGEX "${line}")
    if(NOT found)
      message(FATAL_ERROR "${FILE}: the manifest lacks ${line}")
    endif()
  endforeach()
  message(STATUS "${FILE}: carries the manifest")
endif()

if(DEFINED ICON)
  # The group (resource type 14) names the icon; its images are of type 3.
  string(TOUPPER "${ICON}" group)
  if(NOT dump MATCHES "Entry: ID: 0x000003," OR
     NOT dump MATCHES "Entry: ID: 0x00000e,[^\n]*\n[^\n]*\n[^\n]*Entry: name: [^\n]*: ${group},")
    message(FATAL_ERROR "${FILE} carries no icon named ${ICON}")
  endif()
endif()
