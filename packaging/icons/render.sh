#!/bin/sh
# Renders the application icon's PNGs for the hicolor theme from lirvel.svg (and, for the smallest
# sizes, lirvel-small.svg) beside this script.
# A developer's tool: the build and the install use the PNGs kept in the tree.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
command -v rsvg-convert >/dev/null || {
    echo "rsvg-convert is needed: apt-get install librsvg2-bin" >&2
    exit 2
}
# The smallest sizes come from their own drawing, hinted to the pixel grid; the rest from the full one.
for size in 16 22 24 32 48 64 128 256; do
    source="$here/lirvel.svg"
    [ "$size" -le 24 ] && source="$here/lirvel-small.svg"
    dir="$here/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" --format png --output "$dir/lirvel.png" "$source"
done
echo "rendered into $here/hicolor"
