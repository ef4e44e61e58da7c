#!/usr/bin/env bash
# Installs and builds whatever is needed, then runs every test. ctest's summary closes the output.
#   - <build>:         both deliverables, the unit tests, the host tests and the benchmarks;
#   - <build>-asan:    the engine and unit tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   - <build>-windows: the Windows x64 deliverables and their Wine smoke host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FERRIN_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRIN_SANITIZE=ON
cmake --build "$build-asan" --target ferrin_engine_tests ferrin_tests

FERRIN_JOBS=$(nproc) bash "$root/scripts/windows/build.sh" "$build-windows"

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
