#!/usr/bin/env bash
# Side-by-side CPU cost of VEK-FERRIN and of the LSP Parametric Equalizer x32 Stereo (Debian's
# lsp-plugins-lv2) inside Ardour 7, headless: 48 kHz, 256-sample cycles, N instances in series on
# one stereo track per configuration, pink noise from the Dummy backend, rounds that interleave the
# configurations. Prints, per configuration, Ardour's average cost per cycle and instance (median,
# min, max over the rounds and over the quietest quarter of them) and its ratio to the peer in the
# same round. Not a test: the machine's load moves the figures; say it beside them.
#
# Usage: host_cost_compare.sh [bundle.vst3] [instances=8] [rounds=16] [seconds per measurement=3]
# HOSTCOST_ONLY=peer,static,... limits the configurations (peer static dynamic lpHigh lpMax).
# Ardour runs with a fresh HOME under $HOSTCOST_WORK (default /tmp/hostcost-$USER).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle=${1:-$HOME/.vst3/VEK-FERRIN.vst3}
instances=${2:-8}
rounds=${3:-16}
seconds=${4:-3}
work=${HOSTCOST_WORK:-/tmp/hostcost-$(id -un)}

fail() { echo "host_cost_compare: $*" >&2; exit 1; }

# What it needs from Debian.
needed=()
command -v ardour7-lua > /dev/null || needed+=(ardour)
[ -d /usr/lib/lv2/lsp-plugins.lv2 ] || ls /usr/lib/*/lv2/lsp-plugins*.lv2 > /dev/null 2>&1 || needed+=(lsp-plugins-lv2)
command -v lv2info > /dev/null || needed+=(lilv-utils)
if [ ${#needed[@]} -gt 0 ]; then
    echo "host_cost_compare: installing ${needed[*]}" >&2
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y --no-install-recommends "${needed[@]}" || fail "could not install ${needed[*]}"
fi
lv2info http://lsp-plug.in/plugins/lv2/para_equalizer_x32_stereo > /dev/null 2>&1 || fail "the LSP equaliser is not installed"

scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || fail "no $scanner"
[ -d "$bundle" ] || fail "no bundle at $bundle (build the VST3 first, or pass its path)"

rm -rf "$work"
mkdir -p "$work/home/.vst3" || fail "cannot create $work"
export HOME="$work/home"
ln -s "$(cd "$bundle" && pwd)" "$HOME/.vst3/$(basename "$bundle")"

# Ardour only offers VST3 plug-ins its scanner has indexed.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1
grep -q "Found Plugin" "$work/scan.log" || { cat "$work/scan.log" >&2; fail "the scanner found no plug-in"; }

export HOSTCOST_SESSION_DIR="$work/session"
export HOSTCOST_INSTANCES=$instances HOSTCOST_ROUNDS=$rounds HOSTCOST_SECONDS=$seconds
budget=$(( 120 + rounds * 5 * (seconds + 3) ))

echo "host_cost_compare: $instances instances per configuration, $rounds rounds of ${seconds} s, load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs" >&2
timeout -k 10 "$budget" ardour7-lua "$here/host_cost_compare.lua" > "$work/run.log" 2>&1
grep -q "HOSTCOST-DONE" "$work/run.log" || { tail -40 "$work/run.log" >&2; fail "Ardour stopped before the end"; }
grep "^HOSTCOST-CONFIG\|^HOSTCOST-LATENCY\|^HOSTCOST-WRONG" "$work/run.log"
echo "host_cost_compare: load afterwards $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# Medians and ratios; a round's ratio is against the peer measured in that same round.
grep "^HOSTCOST " "$work/run.log" | awk '
function median(a, n,    i, j, t) {
    for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function summary(key, list, n,    a, i, lo, hi) {
    if (n == 0) return "-"
    lo = 1e30; hi = -1e30
    for (i = 1; i <= n; ++i) { a[i] = list[i]; if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    return sprintf ("%.2f (%.2f-%.2f)", median(a, n), lo, hi)
}
{ cost[$2, $3] = $4; if (!($3 in seen)) { seen[$3] = 1; order[++keys] = $3 } if ($2 > lastRound) lastRound = $2 }
END {
    # The quietest quarter: the rounds in which the peer cost least.
    n = 0
    for (r = 1; r <= lastRound; ++r) if ((r, "peer") in cost) { rr[++n] = r; pc[n] = cost[r, "peer"] }
    for (i = 2; i <= n; ++i) { t = pc[i]; u = rr[i]; for (j = i - 1; j >= 1 && pc[j] > t; --j) { pc[j + 1] = pc[j]; rr[j + 1] = rr[j] } pc[j + 1] = t; rr[j + 1] = u }
    quiet = int ((n + 3) / 4)
    for (i = 1; i <= quiet; ++i) isQuiet[rr[i]] = 1

    printf "%-9s %-24s %-24s %-22s %-22s\n", "config", "us/cycle all rounds", "us/cycle quietest 1/4", "ratio all rounds", "ratio quietest 1/4"
    for (k = 1; k <= keys; ++k) {
        key = order[k]; na = nq = ra = rq = 0
        delete all; delete qc; delete ratios; delete qratios
        for (r = 1; r <= lastRound; ++r) {
            if (!((r, key) in cost)) continue
            all[++na] = cost[r, key]
            if (r in isQuiet) qc[++nq] = cost[r, key]
            if ((r, "peer") in cost && cost[r, "peer"] > 0) {
                ratios[++ra] = cost[r, key] / cost[r, "peer"]
                if (r in isQuiet) qratios[++rq] = ratios[ra]
            }
        }
        printf "%-9s %-24s %-24s %-22s %-22s\n", key, summary(key, all, na), summary(key, qc, nq), summary(key, ratios, ra), summary(key, qratios, rq)
    }
}'
