#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo card need, if missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev            # unit tests
  libjpeg62-turbo-dev     # JPEG headers, thumbnails and the project's own test photos
  qt6-base-dev libgl-dev  # the wizard and its GUI tests
  dosfstools mtools       # the demo card's FAT volume image
  dpkg-dev file           # the Debian package: its dependencies from the linked libraries
  appstream desktop-file-utils man-db  # the package test: metadata and manual page checks
  dbus                    # the private message bus of the udisks2 access test
  xvfb                    # scripts/screenshots.sh
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
