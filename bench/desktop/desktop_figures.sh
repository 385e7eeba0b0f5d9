#!/bin/sh
# The desktop program's figures in a virtual X server: start-up to the mapped window and to
# the first frame, peak resident memory, processor time while idle with cycling on and off,
# presents per second, and the present path under X. Prints Markdown table rows.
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
#   - passes: gdb attached to the running program counts the calls of dos::present_frame
#     (a breakpoint with a huge ignore count) for 10 s, while nothing happens and while a
#     button is held. The program is not changed; a hit costs well under a millisecond, and
#     presents are paced by the monotonic clock, so the count is the program's own rate.
set -eu

build=$(cd "$1" && pwd)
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
cleanup() {
    if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

while IFS= read -r f; do cp "$build/data/$f" "$work/"; done <"$build/data/defaults.txt"
cd "$work"

# -displayfd: the server takes a free display and writes its number.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>display 2>xvfb.log &
xvfb_pid=$!
tries=0
while [ ! -s display ] && [ "$tries" -lt 200 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
DISPLAY=":$(cat display)"
SDL_VIDEODRIVER=x11
export DISPLAY SDL_VIDEODRIVER

row() { # figure value target verdict
    echo "| $1 | $2 | - | - | $3 | $4 |"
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
# A long run: idle processor time and passes per second
#------------------------------------------------------------------------------------
"$editor" >editor.log 2>&1 &
editor_pid=$!
window=$(xdotool search --sync --name '^Tile Editor$' | head -n 1)
# Without a window manager the keyboard follows the pointer: put it on the window.
xdotool mousemove --window "$window" 10 10
sleep 2

ticks() { awk '{ print $14 + $15 }' "/proc/$editor_pid/stat"; }
# (printf: awk's print would round a count of nanoseconds to six digits)
run_ns() { cat "/proc/$editor_pid/task/"*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
hz=$(getconf CLK_TCK)
# Percent of one core over 10 s from utime + stime (clock ticks), and from the scheduler's
# nanosecond count in schedstat as a finer check.
idle_percent() {
    a=$(ticks)
    an=$(run_ns)
    sleep 10
    b=$(ticks)
    bn=$(run_ns)
    awk -v a="$a" -v b="$b" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / 10 * 100 }'
    awk -v a="$an" -v b="$bn" 'BEGIN { printf " %.2f", (b - a) / 1e9 / 10 * 100 }'
}
passes_per_second() {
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
within_70() {
    awk -v v="$1" 'BEGIN { print (v != "-" && v >= 68 && v <= 72) ? "met" : "missed" }'
}

# Idle: nothing happens, the program sleeps until its next cycling step (or, with cycling
# off, until input). The scheduler's count is the figure: a clock tick is 0.1 % of 10 s.
read -r by_ticks by_ns <<EOF
$(idle_percent)
EOF
row "idle processor time, cycling on (4 steps a second), 10 s ($where)" \
    "$by_ns % of a core (clock ticks $by_ticks %)" "at most 0.25 %" "$(verdict_at_most "$by_ns" 0.25)"
rate=$(passes_per_second)
row "passes per second while nothing happens, cycling on, 10 s ($where)" "$rate" "-" ""

# Busy: a button held on the title panel's text (no command there) keeps every pass busy.
xdotool mousemove --window "$window" $((250 * scale)) $((152 * scale)) mousedown 1
sleep 1
rate_busy=$(passes_per_second)
xdotool mouseup 1
row "passes per second while a button is held, 10 s ($where)" "$rate_busy" "70 +- 2" \
    "$(within_70 "$rate_busy")"
sleep 1

xdotool key p
sleep 1
read -r by_ticks by_ns <<EOF
$(idle_percent)
EOF
row "idle processor time, cycling off, 10 s ($where)" \
    "$by_ns % of a core (clock ticks $by_ticks %)" "at most 0.05 %" "$(verdict_at_most "$by_ns" 0.05)"
rate_off=$(passes_per_second)
row "passes per second while nothing happens, cycling off, 10 s ($where)" "$rate_off" "-" ""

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
