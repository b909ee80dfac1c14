#!/bin/bash
# Lists the application icon with icoutils: exactly seven images, 48, 32 and 16
# pixels at 8 bits per pixel and 256, 48, 32 and 16 pixels at 32 bits per pixel,
# and every image extracts.
#
#   check_icon_file.sh <quenmar.ico> <work dir>
set -euo pipefail

ico=$1
work=$2
command -v icotool >/dev/null || { echo "FAIL: icotool (icoutils) is not installed"; exit 1; }

expected=$(cat <<'LIST'
--icon --width=48 --height=48 --bit-depth=8 --palette-size=256
--icon --width=32 --height=32 --bit-depth=8 --palette-size=256
--icon --width=16 --height=16 --bit-depth=8 --palette-size=256
--icon --width=256 --height=256 --bit-depth=32 --palette-size=0
--icon --width=48 --height=48 --bit-depth=32 --palette-size=0
--icon --width=32 --height=32 --bit-depth=32 --palette-size=0
--icon --width=16 --height=16 --bit-depth=32 --palette-size=0
LIST
)
# The order of the images in the file is free; compare the sets.
actual=$(icotool -l "$ico" | sed 's/ --index=[0-9]*//' | sort)
if ! diff <(sort <<< "$expected") <(echo "$actual"); then
    echo "icon images differ from the expected set (< expected, > found)"
    exit 1
fi

rm -rf "$work" && mkdir -p "$work"
icotool -x -o "$work" "$ico"
count=$(find "$work" -name '*.png' | wc -l)
if [ "$count" -ne 7 ]; then
    echo "extracted $count images instead of 7"
    exit 1
fi
echo "seven icon images as expected"
