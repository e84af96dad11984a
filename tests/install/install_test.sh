#!/bin/bash
# Installs the program of a build folder into a fresh prefix, checks every installed file, starts the
# installed command under a virtual X server until its main window is on the screen, ends it with
# SIGTERM, checks that the configuration was written beside the real executable, uninstalls and checks
# that only the configuration is left. Then the same install into a staging folder (DESTDIR) whose
# prefix already holds folders of its own, installed twice: the uninstall keeps what it did not make.
#
# Usage: install_test.sh <build-dir> <source-dir>
# Exit status 77 (skipped) without Xvfb, xwininfo or xprop.
set -u

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

for tool in Xvfb xwininfo xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (packages xvfb, x11-utils)"
        exit 77
    fi
done

work=$(mktemp -d /tmp/lirvel-install-test.XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Stops at once: what follows would only fail on the same cause.
fatal() {
    echo "FAIL: $*" >&2
    exit 1
}

uninstall() { cmake -DPREFIX="$1" -P "$source/cmake/LirvelUninstall.cmake"; }

# What the install must put under the prefix, besides the link bin/lirvel.
expected_files=(
    lib/lirvel/lirvel
    lib/lirvel/help/index.html
    lib/lirvel/help/params.html
    lib/lirvel/help/readbook.html
    lib/lirvel/help/style.css
    share/applications/lirvel.desktop
    share/icons/hicolor/scalable/apps/lirvel.svg
)
icon_sizes=(16 22 24 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
    expected_files+=("share/icons/hicolor/${size}x${size}/apps/lirvel.png")
done

# A PNG's width and height, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }

# Checks an installed tree: <root> is where the files are, <prefix> what they name.
check_tree() {
    local root=$1 prefix=$2 file
    for file in "${expected_files[@]}"; do
        if [ ! -f "$root/$file" ] || [ ! -s "$root/$file" ]; then
            fail "not installed: $prefix/$file"
        fi
    done
    [ -x "$root/lib/lirvel/lirvel" ] || fail "the installed program is not executable"
    for size in "${icon_sizes[@]}"; do
        file="$root/share/icons/hicolor/${size}x${size}/apps/lirvel.png"
        [ -f "$file" ] && [ "$(png_size "$file")" != "${size}x${size}" ] &&
            fail "$file is $(png_size "$file"), not ${size}x${size}"
    done

    local link="$root/bin/lirvel"
    if [ ! -L "$link" ]; then
        fail "$prefix/bin/lirvel is not a symbolic link"
    else
        case $(readlink "$link") in
        /*) fail "$prefix/bin/lirvel is an absolute link: $(readlink "$link")" ;;
        esac
        [ "$(realpath -e "$link" 2>/dev/null)" = "$(realpath -e "$root/lib/lirvel/lirvel")" ] ||
            fail "$prefix/bin/lirvel does not lead to $prefix/lib/lirvel/lirvel"
    fi

    local entry="$root/share/applications/lirvel.desktop"
    [ -f "$entry" ] || return
    local key value
    while IFS='|' read -r key value; do
        grep -qxF "$key=$value" "$entry" || fail "lirvel.desktop has no line $key=$value"
    done <<EOF
Name|Лирвель
Exec|$prefix/bin/lirvel
Path|$prefix/lib/lirvel
Icon|lirvel
Terminal|false
Type|Application
EOF
    if command -v desktop-file-validate >/dev/null; then
        local report
        report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects lirvel.desktop"
        [ -z "$report" ] && return
        fail "desktop-file-validate reports on lirvel.desktop:"
        echo "$report" >&2
    else
        echo "desktop-file-validate is not installed (package desktop-file-utils): lirvel.desktop not validated"
    fi
}

# What is under a folder, one relative path a line, sorted; folders end with a slash.
listing() { (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort); }

# ---------------------------------------------------------------------------------------------
# Install into a fresh prefix, run the installed command, uninstall.

prefix="$work/prefix"
mkdir -p "$prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fatal "cmake --install failed"
}
check_tree "$prefix" "$prefix"
((failures == 0)) || exit 1
echo "installed into $prefix: $(listing "$prefix" | grep -vc '/$') files"

# A configuration naming a folder with one book, so that the main window opens (with no folder the
# settings dialog would come first).
books="$work/books"
mkdir -p "$books"
cp "$source/tests/data/books/title_info.fb2" "$books/"
config="$prefix/lib/lirvel/lirvel.xml"
printf '<?xml version="1.0" encoding="utf-8"?>\n<RoVezuzur comment="x">\n  <Folders>\n    <folder>%s</folder>\n  </Folders>\n</RoVezuzur>\n' \
    "$books" >"$config"

# A display of its own, far above the numbers people and other tools use; Xvfb writes the number to
# the descriptor once it is ready, and ends at once when another server has it.
display=
for ((try = 0; try < 20; try++)); do
    number=$((300 + RANDOM % 600))
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for ((t = 0; t < 100; t++)); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        display=$number
        break
    fi
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
done
[ -n "$display" ] || {
    cat "$work/xvfb.log" >&2
    fatal "Xvfb did not start"
}
export DISPLAY=":$display"

# Started through the link, from another folder, with a home and desktop folders of its own.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
(
    cd "$work/home" &&
        exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
            XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
            "$prefix/bin/lirvel"
) >"$work/app.log" 2>&1 &
app_pid=$!

# The main window's title is the name and the version; the splash window's is the name alone.
window=
for ((t = 0; t < 300; t++)); do
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Лирвель [0-9][^"]*"/ { print $1; exit }')
    if [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        break
    fi
    window=
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    xwininfo -root -tree >&2
    cat "$work/app.log" >&2
    fatal "the main window of the installed program did not appear within 30 s"
fi
echo "main window $window on display $DISPLAY"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (16 x 16)' || fail "the main window has no 16 x 16 icon"
xprop -id "$window" WM_CLASS | grep -q '"lirvel", "lirvel"' ||
    fail "the main window's class is not the desktop entry's: $(xprop -id "$window" WM_CLASS)"

kill -TERM "$app_pid"
for ((t = 0; t < 200; t++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    cat "$work/app.log" >&2
    fatal "the program did not end within 20 s of SIGTERM"
fi
wait "$app_pid"
status=$?
app_pid=
if ((status != 0)); then
    cat "$work/app.log" >&2
    fail "the program ended with status $status after SIGTERM"
fi

echo "ended by SIGTERM with status $status"
grep -q '<Book File=' "$config" || fail "the configuration beside the executable was not written (no book in it)"
[ -e "$prefix/bin/lirvel.xml" ] && fail "a configuration was written beside the link: $prefix/bin/lirvel.xml"
cp "$config" "$work/config.saved"

uninstall "$prefix" >"$work/uninstall.log" 2>&1 || {
    cat "$work/uninstall.log" >&2
    fatal "the uninstall failed"
}
left=$(listing "$prefix")
wanted=$'lib/\nlib/lirvel/\nlib/lirvel/lirvel.xml'
if [ "$left" != "$wanted" ]; then
    fail "after the uninstall the prefix should hold only lib/lirvel/lirvel.xml, it holds:"
    echo "$left" >&2
fi
cmp -s "$config" "$work/config.saved" || fail "the uninstall changed the configuration"

# ---------------------------------------------------------------------------------------------
# A staged install (DESTDIR) into a prefix that already has folders: bin/ with another program in
# it and an empty share/applications/. Installed twice, as an update would.

stage="$work/stage"
staged_prefix=/opt/lirvel-install-test
root="$stage$staged_prefix"
mkdir -p "$root/bin" "$root/share/applications"
echo other >"$root/bin/other"
before=$(listing "$stage")
for round in 1 2; do
    DESTDIR="$stage" cmake --install "$build" --prefix "$staged_prefix" >"$work/install-$round.log" 2>&1 || {
        cat "$work/install-$round.log" >&2
        fatal "cmake --install with DESTDIR failed (round $round)"
    }
done
check_tree "$root" "$staged_prefix"
[ -e "$staged_prefix" ] && fail "the staged install wrote into $staged_prefix itself"
DESTDIR="$stage" uninstall "$staged_prefix" >"$work/uninstall-staged.log" 2>&1 || {
    cat "$work/uninstall-staged.log" >&2
    fatal "the uninstall with DESTDIR failed"
}
after=$(listing "$stage")
if [ "$after" != "$before" ]; then
    fail "the staged uninstall did not leave the prefix as it was before the install:"
    diff <(echo "$before") <(echo "$after") >&2
fi

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install, start, uninstall: passed"
