#!/usr/bin/env bash
# Starts the standalone program in a real X window (Xvfb + openbox, no audio device), saves a
# screenshot of that window and checks that it shows the product's editor: a window at least as
# wide as the editor's 1100 px design width (JUCE's generic parameter list opens far narrower),
# whose right-hand side is not the generic editor's flat grey.
#
# Usage: standalone_screenshot_test.sh <program> <picture.png> <work dir>
set -uo pipefail

program=$1
picture=$2
work=$3

testName=standalone_screenshot_test
tools=(openbox xdotool xprop import convert identify)
folders=("$(dirname "$picture")")
screen=1920x1200
limit=170
source "$(dirname "$0")/standalone_prelude.sh" "$@"

# Inside the X server from here on.
start_window_manager openbox --sm-disable
"$program" > "$work/standalone.log" 2>&1 &
pid=$!
trap 'kill "$pid" "$wm" 2> /dev/null' EXIT

wait_for_window "$pid" "$work/standalone.log"

# Let the editor run some ticks and paint.
sleep 3

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "STANDALONE-WINDOW ${WIDTH}x${HEIGHT} at ${X},${Y} title: $(xdotool getwindowname "$window")"

rm -f "$picture"
import -window "$window" "$picture" || { kill "$pid"; fail "import failed"; }
kill -INT "$pid" 2> /dev/null
wait "$pid" 2> /dev/null

# A picture is whole when it reads back at the window's size.
[ "$(identify -format '%wx%h' "$picture" 2> /dev/null)" = "${WIDTH}x${HEIGHT}" ] || fail "no whole screenshot written"
echo "STANDALONE-PICTURE $picture"

status=0
if [ "$WIDTH" -lt 1100 ]; then
    echo "standalone_screenshot_test: window is ${WIDTH} px wide: not the product editor" >&2
    status=1
fi

# Colours seen across a row through the middle of the window's screen area: the product's editor
# shows many (spectrum panel, grid, texts); a plain grey list far fewer.
colours=$(convert "$picture" -crop "${WIDTH}x1+0+$((HEIGHT / 2))" +repage -unique-colors txt:- | tail -n +2 | wc -l)
echo "STANDALONE-ROW-COLOURS $colours"
if [ "$colours" -lt 8 ]; then
    echo "standalone_screenshot_test: the window looks empty" >&2
    status=1
fi
exit $status
