#!/bin/sh
# The desktop program's figures in a virtual X server: start-up to the mapped window and to
# the first frame, peak resident memory, processor time and wake-ups while idle with cycling
# on and off, presents per second, and the present path under X. Prints Markdown table rows.
#
#   bench/desktop/desktop_figures.sh BUILD_DIR [SCREEN [startup]]
#
# SCREEN is the Xvfb screen size (default 1920x1080: the window then opens at scale 5);
# "startup" measures only start-up and memory.
#
# Methods:
#   - start-up: startup_probe (7 runs, medians): from just before exec to the MapNotify the
#     server sends for the new window, and to the first frame read back from the window;
#   - peak memory: VmHWM of /proc/PID/status, after the probe's runs and again after the
#     long run below (the larger is reported);
#   - idle: the scheduler's run time of every thread (/proc/PID/task/*/schedstat) over 10 s
#     with no input, in percent of one core; utime + stime of /proc/PID/stat beside it;
#   - wake-ups: the context switches of the process (voluntary and nonvoluntary, from
#     /proc/PID/status) over the same 10 s: each time it went to sleep or was put aside;
#   - passes: the calls of dos::present_frame for 10 s, while nothing happens and while a
#     button is held (also with two busy processes per core beside it), counted by a
#     uprobe (perf, as root), or else by gdb attached with a breakpoint of a huge ignore
#     count. The program is not changed. A uprobe costs a few microseconds in the kernel;
#     each of gdb's stops waits for gdb to be scheduled, which on a loaded machine can
#     itself cost the program a period.
set -eu

build=$(cd "$1" && pwd)
# shellcheck source=scripts/packages.sh
. "$(dirname "$0")/../../scripts/packages.sh"
screen=${2:-1920x1080}
only_startup=${3:-}
editor=$build/editor/tile-editor
probe=$build/bench/desktop/startup_probe
present=$build/bench/present/present_bench

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "| desktop figures ($screen) | not measured: $tool is missing | | | | |"
        exit 0
    fi
done

work=$(mktemp -d /tmp/tile-editor-desktop-XXXXXX)
xvfb_pid=""
editor_pid=""
load_pids=""
uprobe=""
stop_load() {
    for p in $load_pids; do kill "$p" 2>/dev/null || true; done
    load_pids=""
}
cleanup() {
    stop_load
    if [ -n "$uprobe" ]; then perf probe -q -d "$uprobe" 2>/dev/null || true; fi
    if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

while IFS= read -r f; do cp "$build/data/$f" "$work/"; done <"$build/data/defaults.txt"
cd "$work"

start_xvfb "$work" "${screen}x24"
xvfb_pid=$xvfb
SDL_VIDEODRIVER=x11
export SDL_VIDEODRIVER

row() { # figure value target verdict
    echo "| $1 | $2 | - | - | $3 | $4 |"
}
row_vs() { # figure value floor ratio target verdict
    echo "| $1 | $2 | $3 | $4 | $5 | $6 |"
}
verdict_below() { # value limit
    awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 < l + 0) ? "met" : "missed" }'
}
verdict_at_most() { # value limit
    awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "met" : "missed" }'
}

#------------------------------------------------------------------------------------
# Start-up and memory
#------------------------------------------------------------------------------------
"$probe" 7 "$editor" >probe.txt
median=$(grep '^median:' probe.txt)
map_ms=$(echo "$median" | awk '{ print $3 }')
first_ms=$(echo "$median" | awk '{ print $7 }')
hwm_kib=$(echo "$median" | sed 's/.*max \([0-9]*\) KiB.*/\1/')
scale=$(awk -v s="$screen" 'BEGIN { split(s, d, "x"); a = int(d[1] / 320); b = int(d[2] / 200);
                                    print (a < b) ? a : b }')
where="Xvfb $screen, scale $scale"
row "window mapped after exec ($where, median of 7)" "$map_ms ms" "within 30 ms" \
    "$(verdict_below "$map_ms" 30.0001)"
row "first frame shown after exec ($where, median of 7)" "$first_ms ms" "within 60 ms" \
    "$(verdict_below "$first_ms" 60.0001)"

if [ "$only_startup" = "startup" ]; then
    mib=$(awk -v k="$hwm_kib" 'BEGIN { printf "%.2f", k / 1024 }')
    row "peak resident memory, VmHWM ($where, max of 7 starts)" "$mib MiB" "under 16 MiB" \
        "$(verdict_below "$hwm_kib" 16384)"
    exit 0
fi

#------------------------------------------------------------------------------------
# The present path under X (the transfer to the server included)
#------------------------------------------------------------------------------------
if [ -x "$present" ]; then
    "$present" 2>/dev/null | grep -E '^\| (present|bare fill|one request)' || true
fi

#------------------------------------------------------------------------------------
# A long run: idle processor time, wake-ups and passes per second
#------------------------------------------------------------------------------------
"$editor" >editor.log 2>&1 &
editor_pid=$!
window=$(xdotool search --sync --name '^Tile Editor$' | head -n 1)
# Without a window manager the keyboard follows the pointer: put it on the window.
xdotool mousemove --window "$window" 10 10
sleep 2

# The counter of passes: a uprobe on dos::present_frame where perf may place one (as root,
# with the kernel's tracing), else gdb.
if [ "$(id -u)" -eq 0 ] && command -v perf >/dev/null 2>&1; then
    at=$(nm "$editor" | awk '/ T _ZN3dos13present_frameEPKh$/ { print "0x" $1 }')
    if [ -n "$at" ] && perf probe -q -x "$editor" -a "tile_editor_bench:present_$$=$at" 2>/dev/null; then
        uprobe="tile_editor_bench:present_$$"
    fi
fi
counter=gdb
[ -n "$uprobe" ] && counter=uprobe

ticks() { awk '{ print $14 + $15 }' "/proc/$editor_pid/stat"; }
# (printf: awk's print would round a count of nanoseconds to six digits)
run_ns() { cat "/proc/$editor_pid/task/"*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
switches() {
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { print s }' \
        "/proc/$editor_pid/status"
}
hz=$(getconf CLK_TCK)
# Over 10 s: percent of one core from utime + stime (clock ticks) and from the scheduler's
# nanosecond count in schedstat as a finer check, then the wake-ups a second.
idle_figures() {
    a=$(ticks)
    an=$(run_ns)
    as=$(switches)
    sleep 10
    b=$(ticks)
    bn=$(run_ns)
    bs=$(switches)
    awk -v a="$a" -v b="$b" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / 10 * 100 }'
    awk -v a="$an" -v b="$bn" 'BEGIN { printf " %.2f", (b - a) / 1e9 / 10 * 100 }'
    awk -v a="$as" -v b="$bs" 'BEGIN { printf " %.1f", (b - a) / 10 }'
}
passes_by_gdb() {
    if ! command -v gdb >/dev/null 2>&1; then
        echo "-"
        return
    fi
    timeout -s INT 12 gdb -p "$editor_pid" -batch -nx \
        -ex 'set pagination off' \
        -ex 'break dos::present_frame' -ex 'ignore 1 100000000' \
        -ex 'python import time; gdb.t0 = time.monotonic()' \
        -ex 'continue' \
        -ex 'python print("elapsed %.3f" % (time.monotonic() - gdb.t0))' \
        -ex 'info breakpoints' -ex 'detach' >gdb.txt 2>&1 || true
    hits=$(grep 'already hit' gdb.txt | awk '{ print $4 }')
    elapsed=$(grep '^elapsed' gdb.txt | awk '{ print $2 }')
    # A breakpoint never hit is listed without a count.
    [ -z "$hits" ] && [ -n "$elapsed" ] && grep -q 'dos::present_frame' gdb.txt && hits=0
    if [ -z "$hits" ] || [ -z "$elapsed" ]; then
        echo "-"
        return
    fi
    awk -v h="$hits" -v e="$elapsed" 'BEGIN { printf "%.2f", h / e }'
}
passes_per_second() {
    if [ -z "$uprobe" ]; then
        passes_by_gdb
        return
    fi
    # The count covers the life of the sleep: 10 s.
    perf stat -x, -e "$uprobe" -p "$editor_pid" -- sleep 10 2>perf.txt || true
    # "<not counted>" with no running time: the program never ran, so it never presented.
    hits=$(awk -F, -v e="$uprobe" '$3 == e { print ($1 == "<not counted>" && $4 == 0) ? 0 : $1 }' \
        perf.txt)
    case $hits in
    '' | *[!0-9]*) echo "-" ;;
    *) awk -v h="$hits" 'BEGIN { printf "%.2f", h / 10 }' ;;
    esac
}
ratio_to() { # value floor
    awk -v v="$1" -v f="$2" 'BEGIN { if (v == "-") print "-"; else printf "%.3fx", v / f }'
}
within() { # value centre margin
    awk -v v="$1" -v c="$2" -v m="$3" \
        'BEGIN { print (v != "-" && v >= c - m && v <= c + m) ? "met" : "missed" }'
}

# Idle: nothing happens, the program sleeps until its next cycling step (or, with cycling
# off, until input). The scheduler's count is the figure: a clock tick is 0.1 % of 10 s.
# A cycling step needs the program once: the floor is one wake-up a step.
read -r by_ticks by_ns wakes <<END
$(idle_figures)
END
row "idle processor time, cycling on (4 steps a second), 10 s ($where)" \
    "$by_ns % of a core (clock ticks $by_ticks %)" "at most 0.25 %" "$(verdict_at_most "$by_ns" 0.25)"
row_vs "wake-ups a second while nothing happens, cycling on, 10 s ($where)" "$wakes" \
    "4 (one a cycling step)" "$(ratio_to "$wakes" 4)" "4 +- 1" "$(within "$wakes" 4 1)"
rate=$(passes_per_second)
row "passes per second while nothing happens, cycling on, 10 s ($where, $counter)" "$rate" "-" ""

# Busy: a button held on the title panel's text (no command there) keeps every pass busy,
# and the cycling steps go on meanwhile. The display's rate is the floor and the target.
xdotool mousemove --window "$window" $((250 * scale)) $((152 * scale)) mousedown 1
sleep 1
rate_busy=$(passes_per_second)
row_vs "passes per second while a button is held, 10 s ($where, $counter)" "$rate_busy" \
    "70 (the display's rate)" "$(ratio_to "$rate_busy" 70)" "70 +- 1" "$(within "$rate_busy" 70 1)"
# The same beside two busy processes per core, at the program's own priority.
busy=$(($(nproc) * 2))
i=0
while [ "$i" -lt "$busy" ]; do
    sh -c 'while :; do :; done' &
    load_pids="$load_pids $!"
    i=$((i + 1))
done
sleep 1
rate_loaded=$(passes_per_second)
stop_load
row_vs "passes per second while a button is held, $busy busy processes beside it, 10 s ($where, $counter)" \
    "$rate_loaded" "70 (the display's rate)" "$(ratio_to "$rate_loaded" 70)" "70 +- 1" \
    "$(within "$rate_loaded" 70 1)"
xdotool mouseup 1
sleep 1

xdotool key p
sleep 1
read -r by_ticks by_ns wakes_off <<END
$(idle_figures)
END
row "idle processor time, cycling off, 10 s ($where)" \
    "$by_ns % of a core (clock ticks $by_ticks %)" "at most 0.05 %" "$(verdict_at_most "$by_ns" 0.05)"
row "wake-ups a second while nothing happens, cycling off, 10 s ($where)" "$wakes_off" "0" \
    "$(verdict_at_most "$wakes_off" 0)"
rate_off=$(passes_per_second)
row "passes per second while nothing happens, cycling off, 10 s ($where, $counter)" "$rate_off" "-" ""
if [ -n "$uprobe" ]; then perf probe -q -d "$uprobe" 2>/dev/null || true; fi
uprobe=""

long_hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$editor_pid/status")
[ "$long_hwm" -gt "$hwm_kib" ] && hwm_kib=$long_hwm
mib=$(awk -v k="$hwm_kib" 'BEGIN { printf "%.2f", k / 1024 }')
row "peak resident memory, VmHWM ($where, max of 7 starts and a 70 s run)" "$mib MiB" \
    "under 16 MiB" "$(verdict_below "$hwm_kib" 16384)"

# xdotool may end with 1 (BadWindow: the release goes to the window the press closed);
# the program's own status is read from wait below.
xdotool key Escape || true
ended() { # the program has exited (a zombie until we wait for it)
    state=$(awk '{ print $3 }' "/proc/$editor_pid/stat" 2>/dev/null || echo Z)
    [ "$state" = Z ]
}
tries=0
while ! ended && [ "$tries" -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
if ended; then
    wait "$editor_pid" || echo "desktop_figures: the program ended with a failure" >&2
    editor_pid=""
else
    echo "desktop_figures: Esc did not end the program" >&2
fi
