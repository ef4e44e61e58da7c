#!/usr/bin/env bash
# What an open editor costs: starts it under Xvfb + openbox with the pointer outside its window
# and prints the process's CPU share (percent of one core, user + system, from /proc) over a
# measuring window, for each case, with the machine's load beside it. Not a test: the figures
# depend on the machine and on what else runs on it.
#
# Usage: bench/editor_cpu.sh [build dir] [seconds] [runs] [case...]
#   build dir  default build (the standalone and bench/ferrin_editor_cpu_host are taken from it;
#              FERRIN_STANDALONE / FERRIN_CPU_HOST override either program)
#   seconds    measuring window per run, default 20 (after 3 s for the window to settle)
#   runs       runs per case, default 3
#   case       default all of:
#     standalone-idle-1100  the standalone program, no audio device, no band, 1100 x 700
#     standalone-idle-660   the same at its smallest size, 660 x 420
#     idle-24-1100          the cpu host below, 24 bands, no audio, 1100 x 700
#     live-24-1100          24 bands, a voice recording looping through the processor, 1100 x 700
#     live-24-1650          the same at 1650 x 1050
#
# Feeding audio: the standalone program can open no clocked device on a machine without a sound
# card (ALSA's null device runs unclocked and delivers silence), so the live cases use
# ferrin_editor_cpu_host, a window with the same editor on a FerrinProcessor whose processBlock a
# thread calls at the pace of a 48 kHz device with blocks of 512, fed from
# /usr/share/sounds/alsa/Front_Center.wav (override with FERRIN_VOICE). Its figure includes that
# audio processing; the message thread's share is printed beside it.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
runs=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(standalone-idle-1100 standalone-idle-660 idle-24-1100 live-24-1100 live-24-1650)

standalone=${FERRIN_STANDALONE:-$build/targets/VekFerrin_artefacts/Release/Standalone/VEK-FERRIN}
cpuhost=${FERRIN_CPU_HOST:-$build/bench/ferrin_editor_cpu_host}
voice=${FERRIN_VOICE:-/usr/share/sounds/alsa/Front_Center.wav}

fail() { echo "editor_cpu: $*" >&2; exit 1; }

if [ "${FERRIN_CPU_INNER:-}" != 1 ]; then
    for tool in xvfb-run openbox xdotool xprop; do
        command -v $tool > /dev/null || fail "$tool is not installed"
    done
    FERRIN_CPU_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
        bash "$0" "$build" "$seconds" "$runs" "${cases[@]}"
fi

# Inside the X server from here on.
openbox --sm-disable > /dev/null 2>&1 &
wm=$!
pid=""
trap 'kill $wm $pid 2> /dev/null' EXIT
for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
    sleep 0.1
done

hz=$(getconf CLK_TCK)
ncpu=$(nproc)

# utime + stime of a process or one of its threads, in clock ticks.
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "$1" 2> /dev/null || echo 0; }
# busy and total jiffies of the whole machine.
machine() { awk '/^cpu / { busy = $2 + $3 + $4 + $7 + $8; print busy, busy + $5 + $6 }' /proc/stat; }

measure() { # case run
    local name=$1 width program args=() home
    home=$(mktemp -d)
    case $name in
        standalone-idle-*) width=${name##*-}; program=$standalone ;;
        idle-24-*) width=${name##*-}; program=$cpuhost; args=(--width "$width" --bands 24) ;;
        live-24-*) width=${name##*-}; program=$cpuhost; args=(--width "$width" --bands 24 --audio "$voice") ;;
        *) fail "unknown case $name" ;;
    esac
    [ -x "$program" ] || fail "no program at $program"
    # The editor opens at the width stored in its window-size file.
    mkdir -p "$home/Documents/KORVAL/VEK"
    printf '%s' "$width" > "$home/Documents/KORVAL/VEK/window_VEK-FERRIN.txt"

    HOME=$home "$program" "${args[@]}" > "$home/log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --pid "$pid" --name "VEK-FERRIN" > /dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool mousemove 1919 1199
    sleep 3

    local p0 m0 b0 t0 p1 m1 b1 t1
    p0=$(ticks /proc/$pid/stat); m0=$(ticks /proc/$pid/task/$pid/stat); read -r b0 t0 <<< "$(machine)"
    sleep "$seconds"
    p1=$(ticks /proc/$pid/stat); m1=$(ticks /proc/$pid/task/$pid/stat); read -r b1 t1 <<< "$(machine)"
    local load
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    pid=""
    rm -rf "$home"
    awk -v n="$name" -v r="$2" -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v s="$seconds" -v hz="$hz" \
        -v b=$((b1 - b0)) -v t=$((t1 - t0)) -v c="$ncpu" -v l="$load" \
        'BEGIN { printf "%-22s %3d %9.1f %9.1f %12.0f %% %16s\n", n, r, 100 * p / (s * hz), 100 * m / (s * hz), c * 100 * b / t, l }'
}

printf '%-22s %3s %9s %9s %14s %16s\n' case run "process%" "message%" "machine busy" "load (1/5/15)"
for name in "${cases[@]}"; do
    for run in $(seq 1 "$runs"); do
        measure "$name" "$run"
    done
done
