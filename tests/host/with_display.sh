#!/usr/bin/env bash
# Runs a command inside a fresh Xvfb server with the openbox window manager (which leaves windows
# at the size they ask for), then stops both. The command's exit status is the script's.
#
# Usage: with_display.sh <command> [arguments...]
set -uo pipefail

fail() { echo "with_display: $*" >&2; exit 1; }

if [ "${FERRIN_DISPLAY_INNER:-}" != 1 ]; then
    command -v xvfb-run > /dev/null || fail "xvfb-run is not installed"
    command -v openbox > /dev/null || fail "openbox is not installed"
    FERRIN_DISPLAY_INNER=1 exec timeout -k 5 600 \
        xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" bash "$0" "$@"
fi

# Inside the X server from here on.
wmlog=$(mktemp)
openbox --sm-disable > "$wmlog" 2>&1 &
wm=$!
for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
    sleep 0.1
done

"$@"
status=$?

kill "$wm" 2> /dev/null
wait "$wm" 2> /dev/null
rm -f "$wmlog"
exit $status
