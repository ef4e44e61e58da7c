#!/usr/bin/env bash
# Runs the editor benchmark briefly with HOME at an empty folder and checks that the folder stays
# empty: the benchmarks keep the editor's settings folder (Documents/KORVAL/VEK) to a home of their own.
#
# Usage: bench_home_test.sh <ferrin_bench> <work dir>
set -uo pipefail

bench=$1
work=$2

fail() { echo "bench_home_test: $*" >&2; exit 1; }

[ -x "$bench" ] || fail "no benchmark program at $bench"
rm -rf "$work"
mkdir -p "$work/home" || fail "cannot create $work"

HOME="$work/home" timeout 120 "$bench" --benchmark_filter='^BM_EditorTick$' --benchmark_min_time=0.01 \
    > "$work/bench.log" 2>&1 || { cat "$work/bench.log"; fail "the benchmark did not run to its end"; }
grep -q BM_EditorTick "$work/bench.log" || { cat "$work/bench.log"; fail "the benchmark did not run"; }

left=$(cd "$work/home" && find . -mindepth 1 | sort)
[ -z "$left" ] || fail "the benchmark wrote into the HOME it was started with:
$left"
echo "HOME left untouched"
