# 64-bit Windows programs from Debian's MinGW-w64:
#   cmake -S . -B build/windows-x86_64 --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
# CTest runs the test programs under Wine's 64-bit loader (the `wine` wrapper
# would pick the 32-bit one, which these machines cannot run).
set(RAZEZI_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
