#!/usr/bin/env bash
# Installs what is missing, builds both deliverables (and the tests), and installs the VST3 into ~/.vst3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FERRIN_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"

# The build copies the bundle itself; make sure it is there even after a partial earlier run.
bundle="$build/targets/VekFerrin_artefacts/Release/VST3/VEK-FERRIN.vst3"
if [ -d "$bundle" ]; then
    mkdir -p "$HOME/.vst3"
    rm -rf "$HOME/.vst3/VEK-FERRIN.vst3"
    cp -r "$bundle" "$HOME/.vst3/"
    echo "Installed $HOME/.vst3/VEK-FERRIN.vst3"
fi
