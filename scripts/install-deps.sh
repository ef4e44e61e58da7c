#!/usr/bin/env bash
# Installs the Debian packages of a list (default: what the build and the tests need), skipping
# those already present.
#   scripts/install-deps.sh [package list]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-$here/packages.txt}

packages=()
while read -r line; do
    line=${line%%#*}
    [ -n "${line// }" ] && packages+=("${line// }")
done < "$list"
# npm fetches the embedded fonts; use an installed node/npm when there is one.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
