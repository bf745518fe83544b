# Cross build for 32-bit Windows with Debian's mingw-w64 compilers, the -posix ones (their
# C++ library has std::thread and std::mutex), linked statically so that the programs run
# on a Windows without the compilers' DLLs.
set(MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
