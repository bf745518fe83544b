#!/usr/bin/env bash
# Builds the Debian package of the wizard and the headless scanner from the install rules,
# in a release build of its own (build-package/), and puts it in build/, as
# build/diruruzuz_<version>_<architecture>.deb. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDIRURUZUZ_TESTS=OFF -DDIRURUZUZ_BENCH=OFF >/dev/null
cmake --build build-package >&2
rm -f build-package/diruruzuz_*.deb
(cd build-package && cpack -G DEB >&2)
mkdir -p build
package=$(ls build-package/diruruzuz_*.deb)
mv "$package" build/
echo "build/$(basename "$package")"
