#!/usr/bin/env bash
# Takes a picture of each wizard page from a real window under Xvfb, for checking the
# layout by eye, at 100 % and at 150 % scale (QT_SCALE_FACTOR=1.5), where cut-short texts
# show first. Needs xvfb (apt-get install xvfb). Pictures go to build/screenshots/.
# The photo and recovery pages show a real scan and recovery of the demo card image.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target diruruzuz-screenshot demo-card
mkdir -p build/screenshots
pages=(select-drive in-progress show-photos save-photos)
for scale in 1 1.5; do
  for page in 0 1 2 3; do
    out="build/screenshots/$page-${pages[$page]}-x$scale.png"
    xvfb-run -a -s "-screen 0 1600x1200x24" \
      env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
      build/tools/diruruzuz-screenshot "$page" "$out" "$PWD/build/demo/demo-card.img"
    echo "$out"
  done
done
