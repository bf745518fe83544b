#!/usr/bin/env bash
# Installs what is missing, builds, and starts the wizard. On a machine without a
# display it scans the bundled demo card image with the headless scanner instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the wizard: build/wizard/diruruzuz" >&2
  exec build/wizard/diruruzuz
fi
echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are empty), so the wizard cannot open;" \
     "running the headless scanner on the demo card image instead." >&2
out=$(mktemp -d "${TMPDIR:-/tmp}/diruruzuz-demo.XXXXXX")
echo "Scanning the demo card image build/demo/demo-card.img; photos go to $out" >&2
build/tools/diruruzuz-scan build/demo/demo-card.img "$out"
echo "Recovered: $(ls "$out" | wc -l) photos in $out" >&2
