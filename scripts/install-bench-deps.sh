#!/usr/bin/env bash
# Installs the peers that the benchmarks measure the scan against, if missing: PhotoRec
# (package testdisk) and recoverjpeg. Only the benchmarks use them; CI does not run those.
set -euo pipefail

bash "$(dirname "$0")/install-packages.sh" --no-install-recommends testdisk recoverjpeg
