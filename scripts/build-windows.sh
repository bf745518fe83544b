#!/usr/bin/env bash
# Cross-builds the Windows programs (the core, the picture library, the headless tool
# diruruzuz-scan.exe, the fixtures and the core's tests) with mingw-w64, 32-bit into
# build-win32/ and 64-bit into build-win64/, on a libjpeg-turbo cross-built from Debian's
# source package (scripts/build-windows-libjpeg.sh) and linked statically.
# The wizard is built as its native Windows face (diruruzuz.exe); the Qt face is not:
# Qt for Windows cannot be installed from Debian.
#   bash scripts/build-windows.sh [i686|x86_64 ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  case "$arch" in
    i686) folder=build-win32 ;;
    x86_64) folder=build-win64 ;;
    *) echo "unknown architecture $arch (i686 or x86_64)" >&2; exit 2 ;;
  esac
  jpeg_prefix="$(bash scripts/build-windows-libjpeg.sh "$arch")"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$folder" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DDIRURUZUZ_WIZARD=OFF -DDIRURUZUZ_WIN32_WIZARD=ON -DDIRURUZUZ_BENCH=OFF -DDIRURUZUZ_LIBJPEG=ON \
    -DCMAKE_PREFIX_PATH="$jpeg_prefix" \
    "${launcher[@]}" >/dev/null
  cmake --build "$folder"
done
