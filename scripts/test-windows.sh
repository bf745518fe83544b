#!/usr/bin/env bash
# Builds the Windows programs (32- and 64-bit) and runs their tests under wine, then the
# end-to-end test: the Windows tool scans the demo card mapped to drive E: and must find
# what the Linux tool finds. Installs what is missing (mingw-w64, wine); as root, since the
# end-to-end test mounts a tmpfs.
#   bash scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The native wizard's tests open windows: everything runs on one virtual display, so that
# wine's desktop, started with the first program, has a display for all of them.
if [ -z "${DIRURUZUZ_VIRTUAL_DISPLAY:-}" ]; then
  bash scripts/install-windows-deps.sh
  export DIRURUZUZ_VIRTUAL_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

# Both builds, each with its setup program and zip (the setup is tried at the end).
bash scripts/package-windows.sh >/dev/null

# The wine prefix is made only now, after every package is in place.
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build-wine/prefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
# One wine server for the whole run, so that no test pays for starting it. A server that
# is still running (wineboot's) would refuse to be made persistent: it goes first.
wineserver -k 2>/dev/null || true
wineserver -p
# Wine's services start with the first program: started here, they hold no test's output.
wineboot >/dev/null 2>&1
trap 'wineserver -k || true' EXIT

# Wine now and then fails to start a program at all ("Application could not be started"),
# before any of its code runs; such a test is run once more. A test that ran and failed
# fails again the second time, so no real failure is hidden.
for folder in build-win32 build-win64; do
  echo "== tests of $folder under wine" >&2
  ctest --test-dir "$folder" --output-on-failure -j "$(nproc)" --repeat until-pass:2
done

bash scripts/test-windows-card.sh
