#!/usr/bin/env bash
# Edits bands in the standalone program with real X pointer and key events (xdotool) under Xvfb
# with openbox, quits it through the window manager so that it saves its state, and checks the
# saved parameters against what the gestures should have produced.
#
# Usage: standalone_gestures_test.sh <program> <work dir> [picture dir]
# Gestures: double-click to create a Bell, drag it, right-click it and choose LOW SHELF in the real
# menu, double-click to create a second band, Delete it (its handle goes), Ctrl+Z (it comes back).
# Pictures: standalone_drag.png (mid-drag, info box showing) and band_menu.png (the band menu open).
# HOME is pointed at <work dir>/home, so the user's settings are never touched.
set -uo pipefail

program=$1
work=$2
pictures=${3:-$work}

testName=standalone_gestures_test
tools=(openbox xdotool xprop wmctrl import convert python3)
folders=("$pictures")
screen=1600x1000
limit=150
source "$(dirname "$0")/standalone_prelude.sh" "$@"

# Inside the X server from here on.
start_window_manager openbox

"$program" > "$work/standalone.log" 2>&1 &
pid=$!
cleanup() {
    kill "$pid" 2> /dev/null
    kill "$wm" 2> /dev/null
}
trap cleanup EXIT

wait_for_window "$pid" "$work/standalone.log"
sleep 1.5 # first paint, fonts
xdotool windowactivate --sync "$window" 2> /dev/null || xdotool windowfocus "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $WIDTH x $HEIGHT at $X,$Y"
[ "$WIDTH" -ge 1100 ] && [ "$HEIGHT" -ge 700 ] || fail "the window is smaller than the editor's 1100 x 700"

# The editor sits at its default 1100 x 700 (a fresh HOME has no saved width) at the bottom of the
# framework's window, inside its equal left, right and bottom borders, below the title bar and the
# notification bar; the screen is at (32, 114) in the editor.
geometry="$X $Y $WIDTH $HEIGHT"
at() { # screen x, screen y (design px) -> absolute X pixel "x y"
    python3 - "$geometry" "$1" "$2" << 'EOF'
import sys
X, Y, W, H = map(int, sys.argv[1].split())
border = (W - 1100) / 2
top = H - border - 700
print(round(X + border + 32 + float(sys.argv[2])), round(Y + top + 114 + float(sys.argv[3])))
EOF
}
screen_x() { python3 -c "import math; print((math.log10($1) - math.log10(20)) / 3 * 1036)"; }
screen_y() { python3 -c "print((1.15 * 12 - ($1)) / (2 * 1.15 * 12) * (438 - 80) + 50)"; }
shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; }

moves=()
pointer() { read -r px py <<< "$(at "$1" "$2")"; moves+=("$px $py"); xdotool mousemove "$px" "$py"; }

# 1. Double-click at 1 kHz, +6 dB: a Bell, dragged at once by its second press (released at once).
pointer "$(screen_x 1000)" "$(screen_y 6)"; first="$px $py"
sleep 0.3
xdotool click --repeat 2 --delay 80 1
sleep 1.0 # past the double-click time: the next press is a fresh click

# 2. Drag it to 2.5 kHz, -4 dB, in steps; a screenshot mid-drag.
xdotool mousedown 1
sleep 0.2
steps=12
read -r sx sy <<< "$first"
read -r ex ey <<< "$(at "$(screen_x 2500)" "$(screen_y -4)")"
for i in $(seq 1 $steps); do
    xdotool mousemove $(( sx + (ex - sx) * i / steps )) $(( sy + (ey - sy) * i / steps ))
    sleep 0.04
    if [ "$i" = $(( steps / 2 )) ]; then
        sleep 0.3
        shot "$pictures/standalone_drag.png"
    fi
done
sleep 0.2
xdotool mouseup 1
dragEnd="$ex $ey"
sleep 0.6

# 3. Right-click the handle and choose LOW SHELF with the menu's own keys (the second type item).
visible_windows() { xdotool search --onlyvisible --pid "$pid" "" 2> /dev/null | wc -l; }
before=$(visible_windows)
xdotool click 3
# The menu is a window of its own: wait for it, so that the keys reach the menu, not the editor.
for _ in $(seq 1 50); do
    [ "$(visible_windows)" -gt "$before" ] && break
    sleep 0.1
done
[ "$(visible_windows)" -gt "$before" ] || echo "no menu window seen (continuing; the state check will tell)"
sleep 0.4
# The menu may reach past the window: the picture takes the window and everything below and right of it.
read -r rootW rootH <<< "$(xdotool getdisplaygeometry)"
import -window root -crop "$((rootW - X))x$((rootH - Y))+${X}+${Y}" +repage "$pictures/band_menu.png"
xdotool key Down
sleep 0.1
xdotool key Down
sleep 0.1
xdotool key Return
sleep 0.6

# 4. A second band at 6 kHz, -3 dB; Delete removes it (it is selected), Ctrl+Z brings it back.
# The saved state sees only the end, where the two keys cancel out; so the window is looked at
# after each key: the band's handle (band 2 is green) is there, gone, and back.
read -r bx by <<< "$(at "$(screen_x 6000)" "$(screen_y -3)")"
xdotool mousemove "$bx" "$by"
sleep 0.3
xdotool click --repeat 2 --delay 80 1
sleep 0.8
handle_ink() { # picture -> pixels of band 2's colour (0xff3ddc84) within 15 px of the second band's place
    convert "$1" -crop "31x31+$((bx - X - 15))+$((by - Y - 15))" +repage txt:- | python3 -c '
import re, sys
count = 0
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line.split(":", 1)[-1])
    if m and max(abs(int(a) - b) for a, b in zip(m.groups(), (0x3d, 0xdc, 0x84))) <= 40:
        count += 1
print(count)'
}
shot "$work/second_band.png"
xdotool key Delete
sleep 0.6
shot "$work/second_band_deleted.png"
xdotool key ctrl+z
sleep 0.8
shot "$work/second_band_undone.png"
handles="$(handle_ink "$work/second_band.png") $(handle_ink "$work/second_band_deleted.png") $(handle_ink "$work/second_band_undone.png")"
echo "band 2 handle pixels (created, after Delete, after Ctrl+Z): $handles"

# 5. Quit as the title bar's close button does, so the framework saves the state.
wmctrl -i -c "$window"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2> /dev/null; then
    fail "the program did not quit"
fi
wait "$pid"
echo "quit with $?"

settings="$HOME/.config/VEK-FERRIN.settings"
[ -f "$settings" ] || fail "no saved settings at $settings"

# The expectation from the pixels the pointer really used; one pixel of tolerance.
python3 - "$settings" "$geometry" "$first" "$dragEnd" "$bx $by" "$handles" << 'EOF'
import math, re, sys, xml.etree.ElementTree as ET

settings, geometry, first, drag_end, second, handles = sys.argv[1:7]
X, Y, W, H = map(int, geometry.split())
border = (W - 1100) / 2
top = H - border - 700

def to_screen(p):
    px, py = map(int, p.split())
    return (px - X - border - 32, py - Y - top - 114)

def x_to_freq(x): return 20 * 1000 ** (x / 1036)
def y_to_gain(y): return 1.15 * 12 - (y - 50) / (438 - 80) * 2 * 1.15 * 12
def clamp(v, lo, hi): return max(lo, min(hi, v))

# JUCE's own base64 (MemoryBlock::toBase64Encoding): "<size>." then 6 bits per character, low bits first.
root = ET.parse(settings).getroot()
encoded = next(v.get("val") for v in root.iter("VALUE") if v.get("name") == "filterState")
size, chars = encoded.split(".", 1)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for i, c in enumerate(chars):
    bits |= alphabet.index(c) << (6 * i)
blob = bits.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]
assert blob[:4] == b"VC2!", "state without the VC2! magic"
length = int.from_bytes(blob[4:8], "little")
state = ET.fromstring(blob[8 : 8 + length].decode("utf-8").rstrip("\0"))
params = {p.get("id"): float(p.get("value")) for p in state.iter("PARAM")}

px_freq = 1000 ** (1 / 1036)          # one pixel of frequency, as a factor
px_gain = 2 * 1.15 * 12 / (438 - 80)  # one pixel of gain in dB
failures = []

def expect(name, got, want, tolerance):
    ok = abs(got - want) <= tolerance
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {got:.4f} (expected {want:.4f} +- {tolerance:.4f})")
    if not ok:
        failures.append(name)

def expect_freq(name, got, want):
    ok = want / px_freq <= got <= want * px_freq
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {got:.2f} Hz (expected {want:.2f} Hz within one pixel)")
    if not ok:
        failures.append(name)

ex, ey = to_screen(drag_end)
bx, by = to_screen(second)
on = [b for b in range(1, 25) if params.get(f"b{b}_on", 0) > 0.5]
expect("bands on", len(on), 2, 0)
# Band 1: created, dragged (the handle follows the pointer), made a Low Shelf (Q 0.71, gain kept).
expect("b1 type (LOW SHELF)", params["b1_type"], 1, 0)
expect_freq("b1 freq", params["b1_freq"], clamp(x_to_freq(ex), 20, 20000))
expect("b1 gain", params["b1_gain"], round(clamp(y_to_gain(ey), -18, 18), 1), px_gain + 0.05)
expect("b1 q", params["b1_q"], 0.71, 0.001)
expect("b1 dyn", params["b1_dyn"], 0, 0)
# Band 2: created by the double-click, deleted, brought back by the undo.
expect("b2 on", params["b2_on"], 1, 0)
expect("b2 type (BELL)", params["b2_type"], 0, 0)
expect_freq("b2 freq", params["b2_freq"], x_to_freq(bx))
expect("b2 gain", params["b2_gain"], round(y_to_gain(by), 1), px_gain + 0.05)
expect("b2 q", params["b2_q"], 1.0, 0.001)
# Its handle on the screen: a disc of 22 px after the double-click, none after Delete, back after Ctrl+Z.
created, deleted, undone = map(int, handles.split())
for name, count, present in (("created", created, True), ("after Delete", deleted, False), ("after Ctrl+Z", undone, True)):
    ok = count >= 150 if present else count <= 5
    print(f"{'ok  ' if ok else 'FAIL'} b2 handle {name}: {count} pixels of its colour ({'at least 150' if present else 'at most 5'})")
    if not ok:
        failures.append("b2 handle " + name)
print("GESTURES-" + ("FAILED " + ", ".join(failures) if failures else "OK"))
sys.exit(1 if failures else 0)
EOF
