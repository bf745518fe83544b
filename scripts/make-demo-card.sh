#!/usr/bin/env bash
# Builds the demo card: a FAT volume image holding the project's own photos in DCIM/100CARD,
# some of them deleted so that only their bytes remain, and a manifest of where each lies.
#   make-demo-card.sh PATH/TO/diruruzuz-make-demo-card OUTPUT_DIR
# Writes OUTPUT_DIR/demo-card.img and OUTPUT_DIR/demo-card.txt. The same inputs give the
# same image, byte for byte.
set -euo pipefail
tool=$1
out=$2

mkfs_fat=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)
[ -x "$mkfs_fat" ] || { echo "make-demo-card: mkfs.fat (dosfstools) is missing" >&2; exit 1; }
command -v mcopy >/dev/null || { echo "make-demo-card: mcopy (mtools) is missing" >&2; exit 1; }

# Fixed times for the files, the folders mtools creates and the file system itself.
export SOURCE_DATE_EPOCH=1704103200 TZ=UTC
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/demo-card.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$out"
"$tool" photos "$work/photos" > "$work/deleted.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$work"/photos/*

image=$work/demo-card.img
"$mkfs_fat" -C --invariant -i 2026D1C0 -n DEMOCARD -S 512 -s 2 -F 16 "$image" 8192 >/dev/null
mmd -i "$image" ::/DCIM ::/DCIM/100CARD
mcopy -i "$image" -m "$work"/photos/*.JPG ::/DCIM/100CARD/
while read -r name; do
  mdel -i "$image" "::/DCIM/100CARD/$name"
done < "$work/deleted.txt"

# What the card's file system still lists must be exactly the photos that were kept.
listed=$(mdir -i "$image" -b ::/DCIM/100CARD | sed 's|.*/||' | sort)
kept=$(cd "$work/photos" && ls *.JPG | grep -vxF -f "$work/deleted.txt" | sort)
if [ "$listed" != "$kept" ]; then
  echo "make-demo-card: the card lists [$listed], expected [$kept]" >&2
  exit 1
fi

"$tool" manifest "$image" > "$work/demo-card.txt"
mv "$image" "$out/demo-card.img"
mv "$work/demo-card.txt" "$out/demo-card.txt"
