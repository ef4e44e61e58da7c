#!/usr/bin/env bash
# Opens the standalone program's popup menus with real X input (xdotool) under Xvfb with openbox,
# in the dark and the light theme, and checks in screenshots that each menu window is drawn in the
# editor's own look: its background, its 1-pixel accent outline, a highlighted row and that row's
# text. The framework's default look (a #323e44 box with a #acb0b3 outline) fails every check.
#
# Usage: standalone_menus_test.sh <program> <work dir> [picture dir]
# Menus: the band menu (right-click on a band made by a double-click), the preset menu and the
# settings menu with its "Analyzer speed" submenu; rows are highlighted with the menu's own keys.
# Pictures: band_menu_{dark,light}.png, preset_menu_{dark,light}.png, settings_menu_{dark,light}.png.
set -uo pipefail

program=$1
work=$2
pictures=${3:-$work}

testName=standalone_menus_test
tools=(openbox xdotool xprop wmctrl import convert python3)
folders=("$pictures")
screen=1600x1000
limit=170
source "$(dirname "$0")/standalone_prelude.sh" "$@"

# Inside the X server from here on.
start_window_manager openbox --sm-disable
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2> /dev/null
    kill "$wm" 2> /dev/null
}
trap cleanup EXIT

failures=0

# Pixel checks of one menu window in a screenshot. Arguments: picture, theme, menu geometry
# "x y w h" relative to the picture, name.
check_menu() {
    convert "$1" "$work/check.ppm" || fail "cannot convert $1"
    python3 - "$work/check.ppm" "$2" "$3" "$4" << 'EOF_PY' || failures=$((failures + 1))
import sys

path, theme, geometry, name = sys.argv[1:5]
mx, my, mw, mh = map(int, geometry.split())
with open(path, "rb") as f:
    data = f.read()
# Binary PPM: "P6\n<w> <h>\n255\n" then RGB bytes.
parts = data.split(b"\n", 3)
width, height = map(int, parts[1].split())
pixels = parts[3]
def at(x, y):
    i = 3 * (y * width + x)
    return tuple(pixels[i : i + 3])
def distance(a, b): return max(abs(p - q) for p, q in zip(a, b))
def over(colour, alpha, base): return tuple(round(c * alpha + b * (1 - alpha)) for c, b in zip(colour, base))

accent = (0xff, 0x4f, 0xc4)
light = theme == "light"
background = (0xff, 0xff, 0xff) if light else (0x0b, 0x10, 0x18)
text = (0x12, 0x18, 0x26) if light else (0xe9, 0xee, 0xf8)
outline = over(accent, 0x80 / 255, background)
highlight = over(accent, (46 if light else 56) / 255, background)

failures = []
def expect(what, got, want, tolerance):
    ok = distance(got, want) <= tolerance
    print(f"{'ok  ' if ok else 'FAIL'} {name} {theme} {what}: {'#%02x%02x%02x' % got} (expected {'#%02x%02x%02x' % want})")
    if not ok:
        failures.append(what)

# The outline: the window's outermost pixels, halfway along each side.
expect("outline left", at(mx, my + mh // 2), outline, 6)
expect("outline right", at(mx + mw - 1, my + mh // 2), outline, 6)
expect("outline top", at(mx + mw // 2, my), outline, 6)
# The background: the most common colour of the column just inside the left outline.
column = [at(mx + 2, y) for y in range(my + 2, my + mh - 2)]
expect("background", max(set(column), key=column.count), background, 4)

# The highlighted row: the pixels of that colour in the column; its text: the pixel of the row
# that is farthest from the highlight (the cores of the glyphs are solid).
rows = [y for y in range(my + 2, my + mh - 2) if distance(at(mx + 4, y), highlight) <= 6]
if not rows:
    print(f"FAIL {name} {theme}: no highlighted row (expected {'#%02x%02x%02x' % highlight})")
    failures.append("highlight")
else:
    top, bottom = rows[0], rows[-1]
    expect(f"highlighted row (rows {top - my}..{bottom - my})", at(mx + 4, (top + bottom) // 2), highlight, 6)
    ink = max((at(x, y) for y in range(top, bottom + 1) for x in range(mx + 4, mx + mw - 4)),
              key=lambda c: distance(c, highlight))
    # Thin strokes of small text may cover no pixel fully: the darkest (or brightest) ink has to
    # be most of the way from the row's colour to the text colour.
    expect("highlighted text", ink, text, round(0.4 * distance(highlight, text)))

sys.exit(1 if failures else 0)
EOF_PY
}

# Geometry "x y w h" of the visible window of the program that was not there before.
new_window() { # known window ids...
    local id
    for id in $(xdotool search --onlyvisible --pid "$pid" "" 2> /dev/null); do
        [[ " $* " == *" $id "* ]] && continue
        eval "$(xdotool getwindowgeometry --shell "$id")"
        echo "$id $X $Y $WIDTH $HEIGHT"
        return 0
    done
    return 1
}

wait_for_menu() { # known window ids... -> "id x y w h"
    local found
    for _ in $(seq 1 50); do
        found=$(new_window "$@") && { sleep 0.5; new_window "$@"; return 0; }
        sleep 0.1
    done
    return 1
}

# Opens a menu by the given action, highlights a row with the keys given, takes the picture and
# checks it, then closes every menu with Escape. Arguments: name, theme, action, keys.
menu_case() {
    local name=$1 theme=$2 action=$3 keys=$4 known menu submenu
    known=$(xdotool search --onlyvisible --pid "$pid" "" 2> /dev/null | tr '\n' ' ')
    eval "$action"
    menu=$(wait_for_menu $known) || { echo "FAIL $name $theme: no menu window"; failures=$((failures + 1)); return; }
    read -r menuId mx my mw mh <<< "$menu"
    for key in $keys; do
        xdotool key "$key"
        sleep 0.25
    done
    sleep 0.5
    local picture="$pictures/${name}_${theme}.png"
    read -r rootW rootH <<< "$(xdotool getdisplaygeometry)"
    import -window root -crop "$((rootW - wx))x$((rootH - wy))+${wx}+${wy}" +repage "$picture"
    check_menu "$picture" "$theme" "$((mx - wx)) $((my - wy)) $mw $mh" "$name"
    # A submenu opened by the keys is drawn in the same look.
    if submenu=$(new_window $known "$menuId"); then
        read -r _ sx sy sw sh <<< "$submenu"
        check_menu "$picture" "$theme" "$((sx - wx)) $((sy - wy)) $sw $sh" "$name-submenu"
    fi
    xdotool key Escape
    sleep 0.2
    xdotool key Escape
    sleep 0.5
}

for theme in dark light; do
    home="$work/home-$theme"
    mkdir -p "$home/Documents/KORVAL/VEK"
    printf '%s' "$theme" > "$home/Documents/KORVAL/VEK/theme.txt"
    HOME=$home "$program" > "$work/standalone-$theme.log" 2>&1 &
    pid=$!
    wait_for_window "$pid" "$work/standalone-$theme.log"
    sleep 1.5
    xdotool windowactivate --sync "$window" 2> /dev/null || xdotool windowfocus "$window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    wx=$X wy=$Y
    # The editor (1100 x 700) sits at the bottom of the window inside equal side and bottom borders.
    border=$(( (WIDTH - 1100) / 2 ))
    ex=$(( X + border )) ey=$(( Y + HEIGHT - border - 700 ))

    # A band at 1 kHz, +6 dB (screen at 32, 114; 1 kHz at x 585.5, +6 dB at y 153.5 of the screen).
    bandX=$(( ex + 32 + 585 )) bandY=$(( ey + 114 + 153 ))
    xdotool mousemove "$bandX" "$bandY"
    sleep 0.3
    xdotool click --repeat 2 --delay 80 1
    sleep 1.0

    menu_case band_menu "$theme" 'xdotool mousemove "$bandX" "$bandY"; sleep 0.2; xdotool click 3' "Down"
    menu_case preset_menu "$theme" 'xdotool mousemove $(( ex + 1100 - 218 - 75 )) $(( ey + 45 )); sleep 0.2; xdotool click 1' "Down"
    menu_case settings_menu "$theme" 'xdotool mousemove $(( ex + 1100 - 39 )) $(( ey + 45 )); sleep 0.2; xdotool click 1' "Down Down Down Right"

    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    pid=""
done

[ "$failures" = 0 ] || fail "$failures menu check(s) failed"
echo "every menu drawn in the editor's look"
