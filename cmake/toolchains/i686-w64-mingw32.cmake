# 32-bit Windows programs from Debian's MinGW-w64, the build that can load
# the maker's 32-bit hvdll.dll:
#   cmake -S . -B build/windows-i686 --toolchain cmake/toolchains/i686-w64-mingw32.cmake
# SSE2 arithmetic makes float and double round as on x86_64; only long
# double (80-bit, as everywhere else) uses the x87 unit. No emulator here:
# these machines run 32-bit programs only under 32-bit Wine on qemu-i386,
# from a loader folder that tools/test-windows makes and names with
# -DCMAKE_CROSSCOMPILING_EMULATOR.
set(RAZEZI_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
