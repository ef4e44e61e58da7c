#!/usr/bin/env bash
# Starts the standalone program under Xvfb with a window manager and no audio device, checks that
# it stays up, then asks it to quit and checks that it ends in time.
#
# Usage: standalone_smoke_test.sh <program> <work dir> [seconds up]
# Ways of ending: closing its window (CLOSE, needs wmctrl), SIGINT (INT) and SIGTERM (TERM). For each
# it prints "STANDALONE-UP", then "STANDALONE-<way> <status>", status being the exit code, or
# 128 + signal number when the program was killed by the signal.
# HOME is pointed at <work dir>/home, so the user's settings are never touched.
set -uo pipefail

program=$1
work=$2
secondsUp=${3:-3}

testName=standalone_smoke_test
tools=(matchbox-window-manager xdotool xprop)
folders=()
screen=1280x800
limit=170
source "$(dirname "$0")/standalone_prelude.sh" "$@"

# Inside the X server from here on.
start_window_manager matchbox-window-manager -use_titlebar no

# Asks the window manager to close the program's windows, as a click on the close button would.
close_windows() {
    local pid=$1 ids
    ids=$(wmctrl -l -p 2> /dev/null | awk -v pid="$pid" '$3 == pid { print $1 }')
    [ -n "$ids" ] || return 1
    for id in $ids; do
        wmctrl -i -c "$id"
    done
}

# Runs the program, checks that it is still up after secondsUp, then sends the signal (or CLOSE:
# closes its window) and waits up to 15 s for it to end.
run_and_signal() {
    local signal=$1 log="$work/standalone-$1.log"
    "$program" > "$log" 2>&1 &
    local pid=$!
    # Up means its window is shown: on a busy machine that can take longer than secondsUp.
    wait_for_window "$pid" "$log"
    sleep "$secondsUp"
    if ! kill -0 "$pid" 2> /dev/null; then
        wait "$pid"
        echo "STANDALONE-DIED $?"
        cat "$log"
        return 1
    fi
    echo "STANDALONE-UP"
    if [ "$signal" = CLOSE ]; then
        close_windows "$pid" || echo "STANDALONE-NO-WINDOW"
    else
        kill -s "$signal" "$pid"
    fi
    local waited=0
    while kill -0 "$pid" 2> /dev/null && [ $waited -lt 150 ]; do
        sleep 0.1
        waited=$(( waited + 1 ))
    done
    if kill -0 "$pid" 2> /dev/null; then
        echo "STANDALONE-HUNG $signal"
        kill -9 "$pid"
        wait "$pid"
        return 1
    fi
    wait "$pid"
    echo "STANDALONE-$signal $?"
}

status=0
if command -v wmctrl > /dev/null; then
    run_and_signal CLOSE || status=1
else
    echo "STANDALONE-CLOSE skipped: wmctrl is not installed"
fi
run_and_signal INT || status=1
run_and_signal TERM || status=1
kill "$wm" 2> /dev/null
exit $status
