#!/usr/bin/env bash
# Paints the wizard's artwork again into resources/ (logo, icons, error picture).
# The pictures are kept in the repository; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target diruruzuz-artwork
QT_QPA_PLATFORM=offscreen build/tools/diruruzuz-artwork resources
ls -l resources/windows/* resources/logo.jpg resources/ErrorJPEG.jpg resources/drive.png resources/diruruzuz-*.png
