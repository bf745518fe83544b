# Cross build for 32-bit Windows with Debian's mingw-w64 compilers, the -posix ones (their
# C++ library has std::thread and std::mutex), linked statically so that the programs run
# on a Windows without the compilers' DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Libraries cross-built for Windows outside the compilers' own folder (libjpeg-turbo, by
# scripts/build-windows-libjpeg.sh) are named by CMAKE_PREFIX_PATH. They are roots as well:
# the searches below look under the roots only.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs are run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
