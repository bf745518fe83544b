#!/usr/bin/env bash
# Installs what the Windows cross build and its runs under wine need, if missing: the
# mingw-w64 compilers with POSIX threads (std::thread and friends work with them), the
# GoogleTest sources to build for Windows, and wine for 64- and 32-bit programs.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  googletest              # GoogleTest's sources, built for Windows with the tests
  wine wine64 wine32:i386 # runs the Windows tests; wine32 needs the i386 architecture
  dosfstools mtools       # the demo card's FAT volume image
  xvfb xauth              # a virtual display for the native wizard's windows under wine
  dpkg-dev                # apt-get source unpacks libjpeg-turbo's source package with it
  nsis                    # makensis, with which CPack makes the Windows setup programs
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

bash "$(dirname "$0")/install-packages.sh" --no-install-recommends "${packages[@]}"
