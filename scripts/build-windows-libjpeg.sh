#!/usr/bin/env bash
# Cross-builds libjpeg-turbo for Windows from the source package Debian ships (the same
# version as libjpeg62-turbo, libjpeg API 6.2), as a static library only, and installs it
# into one prefix per architecture:
#   $DIRURUZUZ_DEPS/libjpeg-turbo/i686     (32-bit)
#   $DIRURUZUZ_DEPS/libjpeg-turbo/x86_64   (64-bit)
# DIRURUZUZ_DEPS defaults to ~/.cache/diruruzuz, outside the source tree, so that every
# checkout of the machine shares one build. A prefix that is already installed is left as
# it is; the script prints the prefix of each architecture it was asked for.
#   bash scripts/build-windows-libjpeg.sh [i686|x86_64 ...]
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
deps="${DIRURUZUZ_DEPS:-$HOME/.cache/diruruzuz}/libjpeg-turbo"

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  case "$arch" in
    i686 | x86_64) ;;
    *) echo "unknown architecture $arch (i686 or x86_64)" >&2; exit 2 ;;
  esac
done

installed() { [ -f "$deps/$1/lib/libjpeg.a" ] && [ -f "$deps/$1/include/jpeglib.h" ]; }

all_installed() {
  local arch
  for arch in "${arches[@]}"; do installed "$arch" || return 1; done
}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# apt-get source needs a deb-src line; one for bookworm is added only where the machine has
# none (in the one-line or the deb822 form).
ensure_deb_src() {
  if grep -rqsE '^\s*deb-src\s|^Types:.*\bdeb-src\b' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  echo "Adding Debian's bookworm source packages to apt's sources" >&2
  "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/diruruzuz-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${sudo_cmd[@]}" apt-get update -qq
}

# Unpacks Debian's source package (with Debian's patches) once into $deps/source.
fetch_source() {
  if [ -f "$deps/source/CMakeLists.txt" ]; then
    return
  fi
  ensure_deb_src
  local download="$deps/download"
  rm -rf "$download" "$deps/source"
  mkdir -p "$download"
  # apt's download user cannot write into a folder of root's: apt says so and downloads as
  # root instead, which is what is wanted here.
  (cd "$download" && apt-get source -qq libjpeg-turbo >/dev/null 2>&1) || {
    echo "apt-get source libjpeg-turbo failed" >&2
    exit 1
  }
  local unpacked
  unpacked="$(find "$download" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
  [ -n "$unpacked" ] || { echo "no libjpeg-turbo source unpacked in $download" >&2; exit 1; }
  mv "$unpacked" "$deps/source"
  rm -rf "$download"
}

# Only the static library is built: not the shared one, the TurboJPEG API, the programs or
# the tests. SIMD needs nasm, which only a machine that already has it gets.
build_arch() {
  local arch="$1" prefix="$deps/$1" work="$deps/build-$1"
  local simd=OFF
  command -v nasm >/dev/null && simd=ON
  rm -rf "$work"
  cmake -S "$deps/source" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF -DWITH_SIMD="$simd" -DWITH_JAVA=OFF \
    >"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
  cmake --build "$work" --target jpeg-static >>"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
  # The library's install rule would also install the programs left unbuilt: the library
  # and its four headers are installed by hand, into a fresh folder moved in place last, so
  # that an interrupted build never leaves a prefix that looks complete.
  rm -rf "$prefix.new"
  mkdir -p "$prefix.new/lib" "$prefix.new/include"
  cp "$work/libjpeg.a" "$prefix.new/lib/"
  cp "$work/jconfig.h" "$deps/source/jpeglib.h" "$deps/source/jmorecfg.h" \
     "$deps/source/jerror.h" "$prefix.new/include/"
  rm -rf "$prefix" "$work" "$work.log"
  mv "$prefix.new" "$prefix"
}

if ! all_installed; then
  mkdir -p "$deps"
  # One build at a time, should two checkouts ask at once.
  exec 9>"$deps/.lock"
  flock 9
  for arch in "${arches[@]}"; do
    installed "$arch" && continue
    fetch_source
    echo "Building libjpeg-turbo for $arch Windows into $deps/$arch" >&2
    build_arch "$arch"
  done
fi
for arch in "${arches[@]}"; do echo "$deps/$arch"; done
