#!/usr/bin/env bash
# Runs the engine tests and the unit tests of the sanitizer build (AddressSanitizer with leak checking,
# UndefinedBehaviorSanitizer), each to the end; fails when either fails.
#   scripts/run-sanitized-tests.sh <sanitizer build folder> [gtest arguments]
# FERRIN_SANITIZED_PROGRAMS (names, space-separated) runs only those of the two programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
programs=()
for name in ${FERRIN_SANITIZED_PROGRAMS:-ferrin_engine_tests ferrin_tests}; do
    programs+=("$build/tests/$name")
done
for exe in "${programs[@]}"; do
    if [ ! -x "$exe" ]; then
        echo "No sanitizer build of $(basename "$exe") in $build: scripts/test.sh makes one." >&2
        exit 1
    fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for exe in "${programs[@]}"; do
    echo "== $(basename "$exe")"
    "$exe" --gtest_brief=1 "$@" || status=1
done
exit $status
