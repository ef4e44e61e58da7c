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
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "standalone_screenshot_test: $*" >&2; exit 1; }

if [ "${FERRIN_SCREENSHOT_INNER:-}" != 1 ]; then
    [ -x "$program" ] || fail "no program at $program"
    command -v xdotool > /dev/null || fail "xdotool is not installed"
    command -v import > /dev/null || fail "imagemagick's import is not installed"
    rm -rf "$work"
    mkdir -p "$work/home" "$(dirname "$picture")" || fail "cannot create $work"
    FERRIN_SCREENSHOT_INNER=1 HOME="$work/home" exec bash "$here/with_display.sh" "$0" "$program" "$picture" "$work"
fi

# Inside the X server from here on.
"$program" > "$work/standalone.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | tail -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2> /dev/null || { cat "$work/standalone.log"; fail "the program ended before it showed a window"; }
    sleep 0.2
done
[ -n "$window" ] || { kill "$pid"; fail "no window appeared"; }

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
