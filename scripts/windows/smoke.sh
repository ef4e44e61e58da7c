#!/usr/bin/env bash
# Smoke-runs the Windows deliverables under Wine (after scripts/windows/build.sh):
#   1. the smoke host loads VEK-FERRIN.vst3 through JUCE's VST3 hosting and checks parameters, programs,
#      buses, versions, a Bell band's measured gain and a state round trip;
#   2. VEK-FERRIN.exe starts under Xvfb and a picture of its window is written to
#      <build>/windows-standalone.png.
#
#   scripts/windows/smoke.sh [build folder]      (default: <repo>/build-windows)
#
# Wine runs in its own prefix inside the build folder. Exits non-zero when any step fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
artefacts=$build/targets/VekFerrin_artefacts/Release
module=$artefacts/VST3/VEK-FERRIN.vst3/Contents/x86_64-win/VEK-FERRIN.vst3
program=$artefacts/Standalone/VEK-FERRIN.exe
host=$build/tests/windows/ferrin_windows_smoke_artefacts/Release/ferrin_windows_smoke.exe
picture=$build/windows-standalone.png

export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

for f in "$module" "$program" "$host"; do
    if [ ! -f "$f" ]; then
        echo "smoke: $f is missing; run scripts/windows/build.sh first" >&2
        exit 1
    fi
done

# Ends only the Wine processes of our own prefix and waits for its server to go.
stop_wine() {
    timeout 30 wineserver -k >/dev/null 2>&1
    timeout 30 wineserver -w >/dev/null 2>&1
}

xvfb_pid=""
cleanup() {
    stop_wine
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    timeout 180 wineboot -i >"$build/wine-prefix.log" 2>&1
    stop_wine
fi

results=()
failures=0

# --- 1. The plug-in in a JUCE host ----------------------------------------------------------------
echo "== VST3 smoke host"
timeout 300 wine "$host" "$(winepath -w "$module")" "$(winepath -w "$program")" 2>"$build/smoke-host.err" \
    | tee "$build/smoke-host.log"
host_status=${PIPESTATUS[0]}
if [ "$host_status" -eq 0 ]; then
    results+=("PASS  VST3 smoke host")
else
    results+=("FAIL  VST3 smoke host (exit $host_status, see $build/smoke-host.log)")
    failures=$((failures + 1))
fi

# --- 2. The standalone program under Xvfb ---------------------------------------------------------
echo "== Standalone program"
# Wine's desktop process started without a display above; a GUI program needs one started with it.
stop_wine
standalone_ok=0
# Display numbers from 99 up, as xvfb-run -a takes them: a desktop uses the low ones (and a headless
# program falls back to :0), so a server of ours there could be found by programs that never asked
# for it and that die with it when it stops. Xvfb refuses a number another server holds: take the next.
display=""
for number in $(seq 99 199); do
    [ -e "/tmp/.X$number-lock" ] && continue
    readyfile=$(mktemp)
    Xvfb ":$number" -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$readyfile" >>"$build/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # It writes the number, one line, once it accepts clients.
    for _ in $(seq 300); do
        [ "$(wc -l < "$readyfile")" -ge 1 ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ "$(wc -l < "$readyfile")" -ge 1 ]; then
        display=$number
        rm -f "$readyfile"
        break
    fi
    rm -f "$readyfile"
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
done

if [ -z "$display" ]; then
    results+=("FAIL  standalone program (Xvfb did not start)")
    failures=$((failures + 1))
else
    export DISPLAY=:$display
    (cd "$build" && exec timeout 120 wine "$program") >"$build/standalone.log" 2>&1 &
    program_pid=$!
    # It is ended with the Wine server below; no job report for that.
    disown "$program_pid"

    # Wait for the main window to be shown (Wine names the X window after the window title).
    window=""
    for _ in $(seq 60); do
        window=$(xwininfo -root -tree 2>/dev/null | awk '/"VEK-FERRIN": \(/ { print $1; exit }')
        if [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q "IsViewable"; then
            break
        fi
        window=""
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 1
    done

    if [ -z "$window" ]; then
        results+=("FAIL  standalone program (no window appeared, see $build/standalone.log)")
        failures=$((failures + 1))
    else
        # Let it paint a few frames, then check that it is still running.
        sleep 3
        rm -f "$picture"
        xwd -id "$window" -silent 2>/dev/null | convert xwd:- "$picture" 2>/dev/null
        size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
        spread=$(convert "$picture" -colorspace Gray -format "%[fx:standard_deviation]" info: 2>/dev/null || echo 0)
        if ! kill -0 "$program_pid" 2>/dev/null; then
            results+=("FAIL  standalone program (exited early, see $build/standalone.log)")
            failures=$((failures + 1))
        elif [ "$(identify -format '%wx%h' "$picture" 2>/dev/null)" != "$size" ] || ! awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }'; then
            results+=("FAIL  standalone program (window $size shows nothing, picture $picture)")
            failures=$((failures + 1))
        else
            results+=("PASS  standalone program (window $size, picture $picture)")
            standalone_ok=1
        fi
    fi
fi
[ "$standalone_ok" -eq 1 ] || echo "standalone log: $build/standalone.log"

echo "== Windows smoke summary"
printf '%s\n' "${results[@]}"
if [ "$failures" -eq 0 ]; then
    echo "Windows smoke: all passed"
    exit 0
fi
echo "Windows smoke: $failures failed"
exit 1
