# Cross build for 64-bit Windows with MinGW-w64 (the posix threading flavour).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Every module links the compiler's runtime statically (libgcc, libstdc++,
# winpthread), so the DLLs and programs import only the system's own DLLs
# and each other. When Wine is installed the test programs run under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSPF_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSPF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSPF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSPF_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW tree only, never from the
# Linux system's; programs (the build tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${OSPF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take libwinpthread.a rather than its import
# library; the system DLLs (kernel32, msvcrt) stay imports.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(OSPF_WINE NAMES wine wine64)
if(OSPF_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OSPF_WINE})
endif()
