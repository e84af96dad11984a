#!/bin/bash
# Starts the program again and again on a small generated library and ends it in the middle of its
# work: a normal close (SIGTERM), a SIGTERM followed by a SIGKILL as soon as the save at the end has
# made its temporary file, or a SIGKILL at any moment. After every run the configuration must be complete, well-formed XML; a
# temporary file that a killed save leaves behind must be gone after the next start, and none may
# be left at the end.
#
# Usage: tests/app/kill_loop.sh [program] [runs]   (defaults: build/lirvel, 30)
# BOOKS=n sets the size of the library (default 300).
# Needs xmllint. Runs under QT_QPA_PLATFORM=offscreen unless DISPLAY is set by the caller (Xvfb).
set -u

here=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$here/build/lirvel}
runs=${2:-30}
books=${BOOKS:-300}

if [ ! -x "$program" ]; then
    echo "no program at $program (build it first, or name it)" >&2
    exit 2
fi
command -v xmllint >/dev/null || { echo "xmllint is needed" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d /tmp/lirvel-kill-loop.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The configuration lies beside the executable, named after it: the program runs from a copy.
cp "$program" "$work/lirvel"
config="$work/lirvel.xml"
library="$work/library"
mkdir -p "$library"

for ((i = 1; i <= books; i++)); do
    cat >"$library/book$i.fb2" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0">
<description><title-info><genre>sf</genre><author><first-name>Имя</first-name><last-name>Автор $((i % 37))</last-name></author>
<book-title>Книга номер $i</book-title><sequence name="Серия $((i % 11))" number="$i"/></title-info></description>
<body><section><p>Текст.</p></section></body></FictionBook>
EOF
done
printf '<?xml version="1.0" encoding="utf-8"?>\n<RoVezuzur comment="x">\n  <Folders>\n    <folder>%s</folder>\n  </Folders>\n</RoVezuzur>\n' \
    "$library" >"$config"

# A random pause of up to $1 milliseconds.
pause() {
    local ms=$((RANDOM % $1))
    sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
}

strays() { find "$work" -maxdepth 1 -name 'lirvel.xml.??????' -printf '%f\n' | sort; }

# The shell's own notes on killed children go nowhere; the script's reports go to fd 3.
exec 3>&2
failures=0
malformed=0
early_terms=0
left_by_kills=0
swept=0
hung=0
declare -A modes=()
for ((run = 1; run <= runs; run++)); do
    before=$(strays)
    # The last run ends normally, so that its start has swept what the runs before it left.
    if ((run == runs)); then mode=close; else
        case $((RANDOM % 3)) in
        0) mode=close ;;
        1) mode=kill-in-save ;;
        *) mode=kill ;;
        esac
    fi
    modes[$mode]=$((${modes[$mode]:-0} + 1))

    "$work/lirvel" >"$work/output" 2>&1 &
    pid=$!
    case $mode in
    close)
        # The last close comes after the start has surely passed its sweep.
        ((run == runs)) && sleep 1.5
        pause 2000
        kill -TERM "$pid" 2>/dev/null
        ;;
    kill-in-save)
        pause 2000
        kill -TERM "$pid" 2>/dev/null
        # The close waits for the end of the load; the save follows. Kill it while it writes.
        for ((t = 0; t < 200000; t++)); do
            fresh=0
            for name in $(compgen -G "$config.??????"); do
                [[ $'\n'$before$'\n' == *$'\n'${name##*/}$'\n'* ]] || fresh=1
            done
            ((fresh)) && break
            kill -0 "$pid" 2>/dev/null || break
        done
        kill -KILL "$pid" 2>/dev/null
        ;;
    kill)
        pause 2000
        kill -KILL "$pid" 2>/dev/null
        ;;
    esac
    # A program that does not end (an error report waiting for a click) counts as a failure.
    for ((t = 0; t < 200; t++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "run $run ($mode): still running after 20 s" >&3
        hung=$((hung + 1))
        failures=$((failures + 1))
        kill -KILL "$pid" 2>/dev/null
    fi
    { wait "$pid"; } 2>/dev/null
    status=$?

    # The start of this run removes what the runs before it left (unless it was killed before).
    now=$(strays)
    for name in $before; do
        if grep -qx "$name" <<<"$now"; then
            if [ "$mode" = close ]; then
                echo "run $run ($mode): the start did not remove $name" >&3
                failures=$((failures + 1))
            fi
        else
            swept=$((swept + 1))
        fi
    done
    for name in $now; do
        grep -qx "$name" <<<"$before" && continue
        left_by_kills=$((left_by_kills + 1))
        if [ "$mode" = close ]; then
            echo "run $run ($mode): a normal close left $name" >&3
            failures=$((failures + 1))
        fi
    done
    if ! xmllint --noout "$config" 2>"$work/xmllint"; then
        echo "run $run ($mode, status $status): the configuration is not well-formed:" >&3
        head -3 "$work/xmllint" >&3
        malformed=$((malformed + 1))
        failures=$((failures + 1))
    elif [ "$(tail -c 13 "$config")" != "</RoVezuzur>" ] || [ -n "$(tail -c 1 "$config")" ]; then
        echo "run $run ($mode): the configuration does not end with </RoVezuzur> and a line feed" >&3
        malformed=$((malformed + 1))
        failures=$((failures + 1))
    fi
    if compgen -G "$config.damaged*" >/dev/null; then
        echo "run $run ($mode): a well-formed configuration failed to load (a .damaged copy appeared)" >&3
        failures=$((failures + 1))
    fi
    # 143: the signal came before the program took signals over (nothing is saved then).
    if [ "$mode" = close ] && [ "$status" -eq 143 ]; then
        early_terms=$((early_terms + 1))
    elif [ "$mode" = close ] && [ "$status" -ne 0 ]; then
        echo "run $run ($mode): exit status $status" >&3
        cat "$work/output" >&3
        failures=$((failures + 1))
    fi
done 2>/dev/null
stored=$(grep -c '<Book File=' "$config")
left=$(strays | grep -c .)
echo "runs: $runs (close ${modes[close]:-0}, SIGTERM then SIGKILL ${modes[kill-in-save]:-0}, SIGKILL ${modes[kill]:-0})"
echo "books in the library: $books; stored in the configuration: $stored"
echo "temporary files left by killed saves: $left_by_kills; removed by the next start: $swept; left at the end: $left"
echo "configuration: $(stat -c %s "$config") bytes, complete and well-formed after every run: $([ $malformed -eq 0 ] && echo yes || echo "no ($malformed)")"
echo "closes that SIGTERM ended before the program handled it (no save): $early_terms"
((left == 0)) || failures=$((failures + 1))
((stored == books)) || { echo "the configuration lost books" >&2; failures=$((failures + 1)); }
if ((failures > 0)); then
    echo "FAILED: $failures problem(s), $hung run(s) hung" >&2
    exit 1
fi
echo "passed"
