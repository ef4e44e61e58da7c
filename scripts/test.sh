#!/usr/bin/env bash
# Installs and builds whatever is needed, then runs every test. ctest's summary closes the output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FERRIN_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
