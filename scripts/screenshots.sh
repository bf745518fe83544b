#!/usr/bin/env bash
# Takes a picture of each wizard page from a real window under Xvfb, for checking the
# layout by eye. Needs xvfb (apt-get install xvfb). Pictures go to build/screenshots/.
# The photo and recovery pages show a real scan and recovery of the demo card image.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target diruruzuz-screenshot demo-card
mkdir -p build/screenshots
pages=(select-drive in-progress show-photos save-photos)
for page in 0 1 2 3; do
  out="build/screenshots/$page-${pages[$page]}.png"
  xvfb-run -a -s "-screen 0 1024x768x24" \
    env QT_QPA_PLATFORM=xcb build/tools/diruruzuz-screenshot "$page" "$out" "$PWD/build/demo/demo-card.img"
  echo "$out"
done
