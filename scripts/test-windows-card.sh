#!/usr/bin/env bash
# End-to-end test of the Windows tool under wine: the demo card image is drive E:, a
# removable drive, and the Windows tool must list it, scan it through the NT road (32- and
# 64-bit), finding exactly what the Linux tool finds in the same image and recovering the
# same bytes, and take the 9x road (the 32-bit tool in wine's Windows 95 mode). First the
# Windows demo-card helper checks that its photos are those of the Linux build's image.
#
# Wine tells the volume's size by the free space of the file system that holds the folder
# of E:, and does not answer the length query: that folder is a tmpfs of exactly the
# image's size, so that both tools scan the same sectors. Needs root (the mount), the Linux
# build (build/) and the Windows builds (build-win32/, build-win64/); run by
# scripts/test-windows.sh, which makes the wine prefix and keeps its server running.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/build-wine/prefix}"

image="$PWD/build/demo/demo-card.img"
manifest="$PWD/build/demo/demo-card.txt"
linux_tool="$PWD/build/tools/diruruzuz-scan"
if [ ! -f "$image" ] || [ ! -x "$linux_tool" ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target diruruzuz-scan demo-card
fi

work="$(mktemp -d /tmp/diruruzuz-wine-card.XXXXXX)"
mounted=""
dosdevices="$WINEPREFIX/dosdevices"
cleanup() {
  rm -f "$dosdevices/e:" "$dosdevices/e::"
  [ -z "$mounted" ] || umount "$mounted" || true
  rm -rf "$work"
}
trap cleanup EXIT

# Drive E: as a removable drive holding the card.
mkdir "$work/e"
mount -t tmpfs -o "size=$(stat -c %s "$image"),mode=0755" diruruzuz-card "$work/e"
mounted="$work/e"
ln -sfn "$work/e" "$dosdevices/e:"
ln -sfn "$image" "$dosdevices/e::"
wine reg add 'HKLM\Software\Wine\Drives' /v e: /t REG_SZ /d floppy /f /reg:64 >/dev/null
wineserver -k || true  # the drive's type is read when the server starts
wineserver -p
# Wine's services start with the first program: started here, they hold no test's output.
wineboot >/dev/null 2>&1

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

mkdir "$work/linux"
"$linux_tool" "$image" "$work/linux" > "$work/linux.txt" 2>/dev/null
[ -s "$work/linux.txt" ] || fail "the Linux tool found nothing in the demo card"

# The Windows fixtures encode the demo card's photos with the Windows libjpeg byte for byte
# as the Linux ones do: each lies whole in the Linux build's image, where its manifest says.
for bits in 32 64; do
  helper="$PWD/build-win$bits/tools/diruruzuz-make-demo-card.exe"
  if wine "$helper" manifest "$(winepath -w "$image")" | tr -d '\r' \
       | diff -u "$manifest" - >&2; then
    echo "ok: win$bits encodes the demo card's photos as Linux does" >&2
  else
    fail "win$bits: the demo card's photos differ from those in the Linux build's image"
  fi
done

# Runs one Windows tool on E:\ and compares its finds and recovered files with Linux's.
# Wine's trace of the VWIN32 device goes to the tool's standard error.
compare_scan() {
  local name="$1" tool="$2"
  mkdir "$work/$name"
  if ! WINEDEBUG=trace+vxd wine "$tool" 'E:\' "$(winepath -w "$work/$name")" 2>"$work/$name.err" \
       | tr -d '\r' > "$work/$name.txt"; then
    fail "$name: the tool failed: $(tr -d '\r' < "$work/$name.err")"
    return
  fi
  if ! diff -u "$work/linux.txt" "$work/$name.txt" >&2; then
    fail "$name: the finds differ from the Linux tool's"
  elif ! diff -r "$work/linux" "$work/$name" >&2; then
    fail "$name: the recovered files differ from the Linux tool's"
  else
    echo "ok: $name finds $(wc -l < "$work/$name.txt") photos, the same bytes as on Linux" >&2
  fi
}

for bits in 32 64; do
  tool="$PWD/build-win$bits/tools/diruruzuz-scan.exe"
  if wine "$tool" --list-drives | tr -d '\r' | grep -q '^E:\\'; then
    echo "ok: win$bits lists E:\\ as a removable drive" >&2
  else
    fail "win$bits: E:\\ is not listed as a removable drive"
  fi
  compare_scan "nt-win$bits" "$tool"
done

for name in nt-win32 nt-win64; do
  ! grep -q VWIN32_DIOC "$work/$name.err" || fail "$name: the NT road called the VWIN32 device"
done

# Windows 95 for the 32-bit tool: the road goes through VWIN32 and INT 25h. Only the road is
# checked here, not the finds: wine reads the packet's buffer address as a selector and an
# offset (its high half as the selector), so whether the sectors land in the tool's buffer
# depends on where the heap placed it. The 9x reads themselves are tested against the
# scripted Windows. (Not Windows 98: wine answers function 7305h as done without reading.)
appdefaults='HKCU\Software\Wine\AppDefaults\diruruzuz-scan.exe'
wine reg add "$appdefaults" /v Version /t REG_SZ /d win95 /f >/dev/null
mkdir "$work/9x-win32"
if ! WINEDEBUG=trace+vxd wine "$PWD/build-win32/tools/diruruzuz-scan.exe" 'E:\' \
     "$(winepath -w "$work/9x-win32")" >/dev/null 2>"$work/9x-win32.err"; then
  fail "9x-win32: the tool failed: $(grep -v trace: "$work/9x-win32.err" | tr -d '\r')"
elif ! grep -q VWIN32_DIOC_DOS_INT25 "$work/9x-win32.err"; then
  fail "9x-win32: no INT 25h read was made"
else
  echo "ok: 9x-win32 reads E: through VWIN32 and INT 25h" >&2
fi
wine reg delete "$appdefaults" /f >/dev/null

# Drives a wizard through its window with the window check CHECK, run under the environment
# VAR=value ... given after it (the road, the wizard, the screenshot folder), its output kept
# in $work/NAME.out. The photos it recovers into RECOVERED must be the Linux tool's.
drive_wizard() {
  local name="$1" what="$2" recovered="$3" check="$4"
  shift 4
  if ! env "$@" wine "$check" > "$work/$name.out" 2>&1; then
    tr -d '\r' < "$work/$name.out" >&2
    fail "$name: $what, driven through its window, failed"
  elif ! diff -r "$work/linux" "$recovered" >&2; then
    fail "$name: the photos $what recovered differ from the Linux tool's"
  else
    echo "ok: $what recovers $(ls "$recovered" | wc -l) photos through its window, the same bytes as on Linux" >&2
  fi
}

# The native wizard, driven through its window's messages on the virtual display: E: in the
# drive box, a destination, "Start Scan", a page turn, ticks, "Recover". It must recover
# exactly what the Linux tool recovers. The pictures of its pages go to build-win*/screenshots.
for bits in 32 64; do
  check="$PWD/build-win$bits/tests/wizard/windows/winface_window_check.exe"
  [ -f "$check" ] || continue
  mkdir "$work/wizard-win$bits"
  mkdir -p "build-win$bits/screenshots"
  drive_wizard "wizard-win$bits" "the win$bits wizard" "$work/wizard-win$bits" "$check" \
    DIRURUZUZ_ROAD_DESTINATION="$(winepath -w "$work/wizard-win$bits")" \
    DIRURUZUZ_SCREENSHOTS="$(winepath -w "$PWD/build-win$bits/screenshots")"
done

# The same road from a disk image opened with File, "Open Disk Image...": the image on C:
# and its destination on C: as well, which is no reason to refuse it.
check64="$PWD/build-win64/tests/wizard/windows/winface_window_check.exe"
drive_c="$WINEPREFIX/drive_c"
if [ -f "$check64" ]; then
  rm -rf "$drive_c/diruruzuz-cards" "$drive_c/diruruzuz-recovered"
  mkdir -p "$drive_c/diruruzuz-cards" "$drive_c/diruruzuz-recovered"
  cp "$image" "$drive_c/diruruzuz-cards/card.img"
  drive_wizard wizard-image "the win64 wizard from an image on C: into C:" \
    "$drive_c/diruruzuz-recovered" "$check64" GTEST_FILTER='*RecoversEveryPhoto*' \
    DIRURUZUZ_ROAD_IMAGE='C:\diruruzuz-cards\card.img' DIRURUZUZ_ROAD_DESTINATION='C:\diruruzuz-recovered'
  rm -rf "$drive_c/diruruzuz-cards" "$drive_c/diruruzuz-recovered"
fi

# The same wizard on a card read slowly (1 MB/s, tests/wizard/windows/SlowCardWizard.cpp):
# the File menu is held open during the scan of E:, whose bar must move on meanwhile.
slow64="$PWD/build-win64/tests/wizard/windows/diruruzuz-slow-card.exe"
if [ -f "$check64" ] && [ -f "$slow64" ]; then
  mkdir "$work/wizard-slow"
  drive_wizard wizard-slow "the win64 wizard on a slow card, with a menu open during its scan," \
    "$work/wizard-slow" "$check64" GTEST_FILTER='*RecoversEveryPhoto*' \
    DIRURUZUZ_WIZARD="$(winepath -w "$slow64")" DIRURUZUZ_MENU_DURING_SCAN=1 \
    DIRURUZUZ_ROAD_DESTINATION="$(winepath -w "$work/wizard-slow")"
fi

# How long the window took at most to answer a message, on each road (bar: 200 ms).
for out in "$work"/wizard-*.out; do
  grep -h 'answered every message\|File menu was open' "$out" | tr -d '\r' \
    | sed "s/^/$(basename "$out" .out): /" >&2 || true
done

# The setup program, as a user runs it: installed silently, the wizard started from its
# Start menu shortcut's target and driven through the same road (its pages pictured in
# build-win64/screenshots-installed), the tool's version, then uninstalled silently.
setup=$(ls "$PWD"/build-win64/Diruruzuz-*-win64-setup.exe 2>/dev/null | head -n 1)
if [ -n "$setup" ] && [ -f "$check64" ]; then
  bash scripts/test-windows-setup.sh "$setup" "$check64" "$work" "$work/linux" \
    || fail "the 64-bit setup program"
fi

[ "$failures" -eq 0 ] || { echo "$failures end-to-end checks failed" >&2; exit 1; }
echo "end-to-end under wine: all passed" >&2
