#!/usr/bin/env bash
# Cross-builds the Windows x64 deliverables (VEK-FERRIN.vst3 and VEK-FERRIN.exe, Release) with MinGW-w64,
# plus the Wine smoke host. Installs what is missing first.
#
#   scripts/windows/build.sh [build folder]      (default: <repo>/build-windows)
#
# Results:
#   <build>/targets/VekFerrin_artefacts/Release/VST3/VEK-FERRIN.vst3   (bundle folder; the module file is
#                                                 Contents/x86_64-win/VEK-FERRIN.vst3)
#   <build>/targets/VekFerrin_artefacts/Release/Standalone/VEK-FERRIN.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
jobs=${FERRIN_JOBS:-8}

# --- Packages ---------------------------------------------------------------------------------
bash "$root/scripts/install-deps.sh" "$root/scripts/windows/packages.txt"

# --- Static image libraries, then the cross build -----------------------------------------------
start=$(date +%s)
bash "$root/scripts/windows/build-deps.sh" "$build/deps"
deps_done=$(date +%s)

cmake -S "$root" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DFERRIN_WINDOWS_DEPS="$build/deps/prefix" \
    -DFERRIN_BUILD_TESTS=OFF
cmake --build "$build" -j "$jobs" --target VekFerrin_VST3 VekFerrin_Standalone ferrin_windows_smoke
end=$(date +%s)

artefacts=$build/targets/VekFerrin_artefacts/Release
echo "Windows build done: deps $(( deps_done - start )) s, build $(( end - deps_done )) s"
echo "  VST3:       $artefacts/VST3/VEK-FERRIN.vst3"
echo "  Standalone: $artefacts/Standalone/VEK-FERRIN.exe"
