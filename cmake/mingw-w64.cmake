# Cross-building the generator for Windows with Debian's mingw-w64 compilers:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DLANDLOOM_WINDOWS_ARCH=x86_64 (or i686) ...
# The -win32 compilers use the system's own threads, so the programs need no
# thread library of their own; with -static-libstdc++ -static-libgcc they
# import only KERNEL32 and msvcrt.  The 32-bit build does its floating point
# in SSE2, never in the x87 unit, so that every draw rounds as on 64-bit.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT LANDLOOM_WINDOWS_ARCH)
  set(LANDLOOM_WINDOWS_ARCH x86_64)
endif()
set(LANDLOOM_WINDOWS_ARCH ${LANDLOOM_WINDOWS_ARCH} CACHE STRING "x86_64 or i686" FORCE)
set(CMAKE_SYSTEM_PROCESSOR ${LANDLOOM_WINDOWS_ARCH})
set(triple ${LANDLOOM_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_CXX_COMPILER ${triple}-g++-win32)
set(CMAKE_C_COMPILER ${triple}-gcc-win32)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
if(LANDLOOM_WINDOWS_ARCH STREQUAL "i686")
  set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
endif()
