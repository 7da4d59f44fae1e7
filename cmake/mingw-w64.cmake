# Cross-compiles tova for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64):
#   cmake -B build/windows --toolchain cmake/mingw-w64.cmake
# or `cmake --preset windows`.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVA_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix variants use winpthreads, which gives std::thread and
# std::mutex; the default -win32 variants have neither.
set(CMAKE_C_COMPILER ${TOVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVA_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW sysroot only; never from the host,
# whose glibc headers would shadow MinGW's. Build tools run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TOVA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Header-only dependencies installed for the host are reached through find
# modules in this folder, which expose just their own headers.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/mingw-w64)

# Link the compiler's runtime (libgcc, libstdc++, winpthread) into every
# binary, so tova-c.dll and the tests need nothing but Windows system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine when it is installed (Debian package wine64).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
