# What both Windows toolchains share; RAZEZI_MINGW_TRIPLE names the target.
# The posix thread variants of Debian's MinGW-w64 compilers are the ones
# with std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${RAZEZI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RAZEZI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RAZEZI_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RAZEZI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads go into every program and into
# hvdll.dll, so that they need nothing beyond the system's own DLLs.
# No link time in the PE header: the same sources give the same binaries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
