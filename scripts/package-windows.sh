#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and makes of each build its setup
# program and its portable zip with CPack (NSIS's makensis, installed if missing):
#   build-win64/Diruruzuz-1.2-win64-setup.exe   build-win64/Diruruzuz-1.2-win64.zip
#   build-win32/Diruruzuz-1.2-win32-setup.exe   build-win32/Diruruzuz-1.2-win32.zip
# Prints the paths of what it made, one a line.
#   bash scripts/package-windows.sh [i686|x86_64 ...]
set -euo pipefail
cd "$(dirname "$0")/.."
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)
bash scripts/build-windows.sh "${arches[@]}" >&2
for arch in "${arches[@]}"; do
  case "$arch" in
    i686) folder=build-win32 ;;
    x86_64) folder=build-win64 ;;
  esac
  rm -f "$folder"/Diruruzuz-*-setup.exe "$folder"/Diruruzuz-*.zip
  (cd "$folder" && cpack --config CPackConfig.cmake >&2)
  ls "$PWD/$folder"/Diruruzuz-*-setup.exe "$PWD/$folder"/Diruruzuz-*.zip
done
