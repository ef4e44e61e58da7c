#!/usr/bin/env bash
# Renders a voice recording through a VST3 plug-in inside Ardour 7, headless (Dummy backend):
# scans the bundle, records a take on a stereo track, replaces the take by the voice and exports
# it without the plug-in (dry.wav), with the plug-in in its default state (default.wav) and with
# the given parameters set (changed.wav), as 32-bit float WAV files in <work dir>/out.
#
# Usage: ardour_render_test.sh <bundle.vst3> <work dir> <voice.wav> <plug-in name> ["Name=fraction;..."] [VST3|LV2]
# (LV2: the named plug-in is an installed LV2 one, a control to compare with; the bundle is still scanned.)
# Ardour runs with HOME=<work dir>/home, so the user's Ardour settings are never touched.
# Ardour may abort at exit after writing its files: success is judged by the samples the files hold.
set -uo pipefail

bundle=$1
work=$2
voice=$3
plugin=$4
params=${5:-}
pluginType=${6:-VST3}
here=$(cd "$(dirname "$0")" && pwd)
lua="$here/ardour_render_test.lua"
presetId=5c0f7e2a-3d61-4a59-9b57-6e3a1f0c9d21   # our float export preset, written below
# Attenuation of the voice, so that boosted renders stay below full scale.
voiceGain=0.25

fail() { echo "ardour_render_test: $*" >&2; exit 1; }

for tool in ardour7-lua sox soxi timeout; do
    command -v "$tool" > /dev/null || fail "$tool is not installed"
done
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || fail "no $scanner"
[ -d "$bundle" ] || fail "no bundle at $bundle"
[ -f "$voice" ] || fail "no voice recording at $voice"

rm -rf "$work"
mkdir -p "$work/home/.vst3" "$work/home/.config/ardour7/export" "$work/out" || fail "cannot create $work"
export HOME="$work/home"
ln -s "$(cd "$bundle" && pwd)" "$HOME/.vst3/$(basename "$bundle")"

# Ardour only offers plug-ins its scanner has indexed.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1
grep -q "Found Plugin" "$work/scan.log" || { cat "$work/scan.log" >&2; fail "the scanner found no plug-in"; }

cat > "$HOME/.config/ardour7/export/ferrin-float.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$presetId" name="Float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="$work/out"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

export FERRIN_ARDOUR_SESSION_DIR="$work/session"
export FERRIN_ARDOUR_SESSION_NAME=render
export FERRIN_ARDOUR_OUT_DIR="$work/out"
export FERRIN_ARDOUR_PLUGIN="$plugin"
export FERRIN_ARDOUR_PRESET_ID=$presetId
export FERRIN_ARDOUR_PARAMS="$params"
export FERRIN_ARDOUR_PLUGIN_TYPE="$pluginType"

voiceSamples=$(soxi -s "$voice") || fail "cannot read $voice"
voiceRate=$(soxi -r "$voice")
seconds=$(( voiceSamples / voiceRate + 2 ))

run_step() {
    local step=$1 log="$work/$1.log"
    FERRIN_ARDOUR_STEP=$step FERRIN_ARDOUR_SECONDS=$seconds timeout -k 10 240 ardour7-lua "$lua" > "$log" 2>&1
    grep -q "FERRIN-STEP-OK" "$log"
}

# A take recorded by Ardour itself gives a session, source files and region that Ardour wrote.
# On a loaded machine Ardour's capture sometimes stops and starts again, which leaves a second,
# empty region and its files: record again in a fresh session, a bounded number of times.
for attempt in 1 2 3; do
    rm -rf "$FERRIN_ARDOUR_SESSION_DIR"
    run_step record && break
    echo "ardour_render_test: recording the take failed (attempt $attempt)" >&2
done
grep -q "FERRIN-STEP-OK" "$work/record.log" || { cat "$work/record.log" >&2; fail "recording the take failed"; }
takeFiles=("$FERRIN_ARDOUR_SESSION_DIR"/interchange/*/audiofiles/*.wav)
[ ${#takeFiles[@]} -eq 2 ] || fail "expected two take files, found ${#takeFiles[@]}"

# Replace both channels of the take by the voice, sample-aligned and of the take's length.
for take in "${takeFiles[@]}"; do
    takeSamples=$(soxi -s "$take")
    pad=$(( takeSamples > voiceSamples ? takeSamples - voiceSamples : 0 ))
    sox -V1 "$voice" -c 1 -r 48000 -e floating-point -b 32 "$work/voice.wav" remix 1 vol $voiceGain pad 0 "${pad}s" trim 0 "${takeSamples}s" \
        || fail "sox could not convert $voice"
    cp "$work/voice.wav" "$take"
done
cp "$work/voice.wav" "$work/out/source.wav"

# Ardour 7's Lua export is not solid: repeated exports in one session sometimes crash inside
# Ardour's own export teardown (a double free in ARDOUR::PortExportChannel, seen under gdb), before
# or after the files are written, and a crash mid-export leaves a header with no samples. Judge by
# the samples each render holds and try again, a bounded number of times.
takeLength=$(sed -n 's/^FERRIN-TAKE \([0-9]*\)$/\1/p' "$work/record.log" | head -n 1)
[ -n "$takeLength" ] || fail "the recording step did not report the take's length"
holdsTake() { [ -f "$1" ] && [ "$(soxi -s "$1" 2> /dev/null)" = "$takeLength" ]; }
rendered() {
    local name
    for name in dry default changed; do
        holdsTake "$work/out/$name.wav" || return 1
    done
}
for attempt in 1 2 3 4 5 6; do
    rm -f "$work/out/dry.wav" "$work/out/default.wav" "$work/out/changed.wav"
    run_step render
    rendered && break
    echo "ardour_render_test: Ardour stopped before writing all renders (attempt $attempt)" >&2
done
rendered || { cat "$work/render.log" >&2; soxi -s "$work"/out/*.wav >&2; fail "Ardour did not write all three renders of $takeLength samples"; }
grep -q "FERRIN-STEP-OK" "$work/render.log" || echo "ardour_render_test: Ardour ended abnormally after writing the renders" >&2
grep "^FERRIN-" "$work/render.log"
echo "ardour_render_test: renders in $work/out"
exit 0
