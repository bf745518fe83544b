#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo card need, if missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev            # unit tests
  libjpeg62-turbo-dev     # JPEG headers, thumbnails and the project's own test photos
  qt6-base-dev libgl-dev  # the wizard and its GUI tests
  dosfstools mtools       # the demo card's FAT volume image
  fusefat                 # the destination check tests: a card mounted through FUSE
  dpkg-dev file           # the Debian package: its dependencies from the linked libraries
  appstream desktop-file-utils man-db  # the package test: metadata and manual page checks
  dbus                    # the private message bus of the udisks2 access test
  xvfb                    # scripts/screenshots.sh
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
