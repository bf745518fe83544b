#!/usr/bin/env bash
# Installs a Windows setup program silently under wine (/S) and checks what a user gets:
# the program folder with the wizard, the tool, the help page and the licence; a Start menu
# shortcut whose target is the installed wizard, which starts with its window titled
# "Diruruzuz v1.2" and recovers the card on E: byte for byte as the Linux tool did; the
# installed tool's --version; an "Apps and features" entry with the version and the icon.
# Then uninstalls silently and checks that the folder and the shortcut are gone.
# Run by scripts/test-windows-card.sh, which maps the card to E: and keeps wine's server.
#   test-windows-setup.sh SETUP.exe CHECK.exe WORK_FOLDER LINUX_RECOVERED_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
setup="$1" check="$2" work="$3" linux="$4"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/build-wine/prefix}"
failures=0
fail() { echo "FAILED: setup: $*" >&2; failures=$((failures + 1)); }

folder="$WINEPREFIX/drive_c/Program Files/Diruruzuz"
version=$(sed -n 's/^project(Diruruzuz VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Diruruzuz'

wine "$setup" /S
# The installer is a 32-bit program: its entry may lie in either view of the registry.
entry=$( (wine reg query "$uninstall_key" /reg:64; wine reg query "$uninstall_key" /reg:32) \
        2>/dev/null | tr -d '\r' || true)
menu_folder=$(sed -n 's/^ *StartMenu *REG_SZ *//p' <<<"$entry")
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/${menu_folder:-Diruruzuz}"
for file in bin/diruruzuz.exe bin/diruruzuz-scan.exe bin/diruruzuz-help.html LICENSE.txt \
            Uninstall.exe; do
  [ -f "$folder/$file" ] || fail "the program folder has no $file"
done
grep -q 'drive letter' "$folder/bin/diruruzuz-help.html" \
  || fail "the installed help page is not the Windows one"
# Notepad on older Windows reads lines ended by CR LF only.
crlf_only() { [ -s "$1" ] && ! grep -q $'[^\r]$\|^$' "$1"; }
crlf_only "$folder/LICENSE.txt" || fail "the installed LICENSE.txt has lines not ended by CR LF"
zip="${setup%-setup.exe}.zip"
unzip -p "$zip" '*/LICENSE.txt' > "$work/zip-licence.txt" \
  || fail "the zip $zip holds no LICENSE.txt"
crlf_only "$work/zip-licence.txt" || fail "the zip's LICENSE.txt has lines not ended by CR LF"

# The shortcut's target, as the shell would start it, read from the link itself.
shortcut="$menu/Diruruzuz.lnk"
if [ ! -f "$shortcut" ]; then
  fail "no Start menu shortcut $shortcut"
else
  target=$( (strings "$shortcut"; strings -e l "$shortcut") \
           | grep -i -m 1 -E '^[A-Z]:\\.*\\diruruzuz\.exe$' || true)
  case "$target" in
    *'Program Files\Diruruzuz\bin\diruruzuz.exe') ;;
    *) fail "the shortcut's target is '$target', not the installed wizard" ;;
  esac
  mkdir -p "$work/installed" build-win64/screenshots-installed
  if ! DIRURUZUZ_WIZARD="$target" \
       DIRURUZUZ_ROAD_DESTINATION="$(winepath -w "$work/installed")" \
       DIRURUZUZ_SCREENSHOTS="$(winepath -w "$PWD/build-win64/screenshots-installed")" \
       wine "$check" > "$work/wizard-installed.out" 2>&1; then
    tr -d '\r' < "$work/wizard-installed.out" >&2
    fail "the installed wizard, started from its shortcut's target, failed its checks"
  elif ! diff -r "$linux" "$work/installed" >&2; then
    fail "the installed wizard's recovered photos differ from the Linux tool's"
  else
    echo "ok: setup: the installed wizard starts from its shortcut as \"Diruruzuz v$version\" and recovers $(ls "$work/installed" | wc -l) photos, the same bytes as on Linux" >&2
  fi
fi

told=$(wine "$folder/bin/diruruzuz-scan.exe" --version | tr -d '\r')
[ "$told" = "diruruzuz-scan $version" ] || fail "the installed tool says '$told'"
grep -q "DisplayVersion.*$version" <<<"$entry" || fail "Apps and features shows no version $version"
grep -q 'DisplayIcon.*diruruzuz\.exe' <<<"$entry" || fail "Apps and features shows no icon"

# The uninstaller copies itself away and returns at once: its work is waited for.
wine "$folder/Uninstall.exe" /S
for _ in $(seq 1 60); do
  [ -e "$folder" ] || [ -e "$menu" ] || break
  sleep 1
done
[ ! -e "$folder" ] || fail "the program folder is still there: $(cd "$folder" && find . | head)"
[ ! -e "$shortcut" ] || fail "the Start menu shortcut is still there"

[ "$failures" -eq 0 ] || exit 1
echo "ok: setup: installed, started, told its version, uninstalled without a trace" >&2
