#!/usr/bin/env bash
# Installs what is missing, builds, and scans the bundled demo card image.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
out=$(mktemp -d "${TMPDIR:-/tmp}/diruruzuz-demo.XXXXXX")
echo "Scanning the demo card image build/demo/demo-card.img; photos go to $out" >&2
build/tools/diruruzuz-scan build/demo/demo-card.img "$out"
echo "Recovered: $(ls "$out" | wc -l) photos in $out" >&2
