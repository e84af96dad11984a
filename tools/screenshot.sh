#!/bin/sh
# Makes docs/screenshot.png, the README's picture: the main window over the demo library of
# `make demo`, with the groups of the tree, one series open and the card of its first book.
#
#   tools/screenshot.sh [BUILD_DIR]
#
# BUILD_DIR is a configured build folder in which the program and lirvel_demo are built (default:
# build-screenshot, configured here as an optimised build). The demo is generated into a temporary
# folder, /tmp/lirvel-demo-UID, beside a copy of the executable, so no configuration of yours is
# touched; the folder is removed at the end.
#
# The picture is taken on a virtual screen (Xvfb, display :97, 1280x800) with a light window
# manager (openbox), so that the window has its title bar; the keys are pressed with xdotool and
# the window is taken with ImageMagick's import. The packages missing among xvfb, x11-utils,
# openbox, xdotool and imagemagick are installed with apt-get (through sudo when not root).
# optipng, when installed, makes the PNG smaller.
set -eu

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-screenshot}
DISPLAY_NUMBER=97
OUT=$ROOT/docs/screenshot.png

missing=""
for p in xvfb x11-utils openbox xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=$([ "$(id -u)" = 0 ] || echo sudo)
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

[ -f "$BUILD/CMakeCache.txt" ] ||
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRVEL_WERROR=ON
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target lirvel lirvel_demo

# A fixed folder rather than a random one: its path shows in the status bar of the picture.
WORK=${TMPDIR:-/tmp}/lirvel-demo-$(id -u)
rm -rf "$WORK"
mkdir "$WORK"
XVFB_PID=""
WM_PID=""
APP_PID=""
finish() {
  for pid in $APP_PID $WM_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

cp "$BUILD/lirvel" "$WORK/lirvel"
cp -R "$BUILD/help" "$WORK/help"
"$BUILD/bench/lirvel_demo" "$WORK"

export DISPLAY=:$DISPLAY_NUMBER
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
tries=0
until xdpyinfo >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || { echo "Xvfb did not start on $DISPLAY:" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
openbox >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
sleep 1

(cd "$WORK" && exec env QT_QPA_PLATFORM=xcb ./lirvel) >"$WORK/lirvel.log" 2>&1 &
APP_PID=$!
# The main window's title is the name and the version; the splash window's is the name alone.
WINDOW=$(timeout 60 xdotool search --sync --all --onlyvisible --pid "$APP_PID" --name '^Лирвель [0-9]' | head -n 1)
[ -n "$WINDOW" ] || { echo "the main window did not appear" >&2; cat "$WORK/lirvel.log" >&2; exit 1; }
xdotool windowactivate --sync "$WINDOW"
sleep 1

# The tree starts with its groups collapsed and the first one current: open "Новые" with its date
# bands, then "Серии", its first series and the first book in it, whose card then shows.
for key in Down Right End Right Down Right Down; do
  xdotool key --window "$WINDOW" "$key"
  sleep 0.3
done
sleep 1

import -frame -window "$WINDOW" "$WORK/shot.png"
mkdir -p "$(dirname "$OUT")"
convert "$WORK/shot.png" -strip -define png:compression-level=9 "$OUT"
if command -v optipng >/dev/null 2>&1; then
  optipng -quiet -o5 "$OUT"
fi

# SIGTERM ends the program like a close of its window.
kill -TERM "$APP_PID"
wait "$APP_PID" || true
APP_PID=""
echo "Wrote $OUT ($(wc -c <"$OUT") bytes)"
