#!/usr/bin/env bash
# Builds the Debian package (or takes the one named as the argument), unpacks it into a
# clean root and checks that it makes a working installation: the files are where a
# desktop looks for them, the dependencies came from the linked libraries, both programs
# start from the root, the desktop entry and the AppStream metadata are valid, and the
# manual page renders and tells every option and exit status that --help tells.
set -euo pipefail
cd "$(dirname "$0")/.."
package=${1:-$(bash scripts/package.sh)}
root=$(mktemp -d "${TMPDIR:-/tmp}/diruruzuz-package.XXXXXX")
trap 'rm -rf "$root"' EXIT
failures=0
failures_before=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Says "ok" for a group of checks when none of them failed since the last group.
group_done() {
  if [ "$failures" -eq "$failures_before" ]; then echo "ok: $*"; fi
  failures_before=$failures
}

dpkg-deb -x "$package" "$root/install"
usr="$root/install/usr"
version=$(dpkg-deb -f "$package" Version)
metainfo=share/metainfo/example.diruruzuz.diruruzuz.metainfo.xml
manual=share/man/man1/diruruzuz-scan.1.gz

# Files where a desktop and man look for them, and nothing outside /usr/bin and /usr/share.
expected=(bin/diruruzuz bin/diruruzuz-scan share/applications/diruruzuz.desktop "$metainfo"
          "$manual" share/diruruzuz/diruruzuz-help.html share/doc/diruruzuz/copyright)
for size in 16 32 48 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/diruruzuz.png"); done
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] || fail "the package has no /usr/$file"
done
stray=$(cd "$root/install" && find . -type f | grep -v -E '^\./usr/(bin|share)/' || true)
[ -z "$stray" ] || fail "files outside /usr/bin and /usr/share: $stray"
for program in diruruzuz diruruzuz-scan; do
  ! readelf -d "$usr/bin/$program" | grep -q -E 'RPATH|RUNPATH' \
    || fail "$program still looks for libraries in the build folder"
done
group_done "files in place"

# Dependencies: found by dpkg-shlibdeps, and each one a package this system knows.
depends=$(dpkg-deb -f "$package" Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for library_package in libc6 libstdc++6 libjpeg62-turbo libqt6widgets6; do
  grep -q -x -F "$library_package" <<<"$depends_names" \
    || fail "Depends lacks $library_package: $depends"
done
for name in $depends_names; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" \
    || fail "Depends names $name, which is not installed here"
done
group_done "Depends: $depends"

# The headless tool starts, tells its version and scans an empty card image.
scan_version=$("$usr/bin/diruruzuz-scan" --version) || fail "diruruzuz-scan --version failed"
[ "$scan_version" = "diruruzuz-scan $version" ] \
  || fail "diruruzuz-scan --version says '$scan_version', the package is $version"
mkdir "$root/tmp" "$root/home"
head -c 1048576 /dev/zero >"$root/empty-card.img"
finds=$(TMPDIR="$root/tmp" "$usr/bin/diruruzuz-scan" "$root/empty-card.img" 2>/dev/null) \
  || fail "diruruzuz-scan failed on an empty card image"
[ -z "$finds" ] || fail "diruruzuz-scan found photos on an empty card image: $finds"
group_done "$scan_version"

# The wizard starts on the offscreen platform and keeps running until it is closed: one
# that cannot start (a library, a plugin, a crash) ends by itself within moments.
HOME="$root/home" TMPDIR="$root/tmp" QT_QPA_PLATFORM=offscreen \
  "$usr/bin/diruruzuz" 2>"$root/wizard.log" &
wizard=$!
for _ in $(seq 30); do
  kill -0 "$wizard" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$wizard" 2>/dev/null || true
status=0
wait "$wizard" || status=$?
[ "$status" -eq 143 ] || fail "the wizard did not keep running until closed (status $status): $(cat "$root/wizard.log")"
group_done "the wizard starts"

# Desktop entry and AppStream metadata, checked as installed.
if ! hints=$(desktop-file-validate "$usr/share/applications/diruruzuz.desktop" 2>&1); then
  fail "desktop-file-validate: $hints"
elif [ -n "$hints" ]; then
  fail "desktop-file-validate has remarks: $hints"
fi
appstreamcli validate --no-net "$usr/$metainfo" >"$root/appstream.log" 2>&1 \
  || fail "appstreamcli validate: $(cat "$root/appstream.log")"
group_done "desktop entry and metadata valid"

# The manual page renders without warnings and tells what --help tells.
rendered=$(LC_ALL=C MANWIDTH=200 man --warnings -l "$usr/$manual" 2>"$root/man.log") \
  || fail "man -l failed: $(cat "$root/man.log")"
[ ! -s "$root/man.log" ] || fail "man -l warns: $(cat "$root/man.log")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES; do
  grep -q -x "$section" <<<"$rendered" || fail "the manual page has no $section section"
done
help=$("$usr/bin/diruruzuz-scan" --help)
# Options: the names at the start of each line of --help's "Options:" list ("-h, --help").
options=$(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -E '^  -' | sed -E 's/^ +//; s/  .*//; s/, /\n/g' |
          cut -d ' ' -f 1)
[ -n "$options" ] || fail "--help lists no options"
for option in $options; do
  grep -q -E -e "^ +(-.*[ ,])?$option([ ,]|$)" <<<"$rendered" \
    || fail "the manual page does not describe $option"
done
exit_statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$rendered")
for status in $(sed -n '/^Exit status/,$p' <<<"$help" | grep -o -E '^  [0-9]+ ' ); do
  grep -q -E "^ +$status +[A-Z]" <<<"$exit_statuses" \
    || fail "the manual page does not describe exit status $status"
done
group_done "manual page renders"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks of $package failed" >&2
  exit 1
fi
echo "$package: every check passed"
