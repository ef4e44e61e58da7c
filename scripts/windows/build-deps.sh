#!/usr/bin/env bash
# Builds static MinGW-w64 libraries of libpng and libjpeg(-turbo) from Debian's own source packages.
# Debian ships no MinGW builds of them and its JUCE has the bundled copies switched off.
#
#   build-deps.sh [deps folder]     (default: <repo>/build-windows/deps)
#
# Result: <deps>/prefix/{include,lib}. A finished build is kept; delete the folder to redo it.
# apt runs with a private state folder, so the system's sources, lists and caches stay untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$(realpath -m "${1:-$root/build-windows/deps}")
prefix=$deps/prefix
toolchain=$root/cmake/toolchain-mingw-w64.cmake
jobs=${FERRIN_JOBS:-8}

if [ -f "$prefix/.complete" ]; then
    echo "Windows image libraries already built in $prefix"
    exit 0
fi

start=$(date +%s)
mkdir -p "$deps"

# --- Debian sources through a private apt state -----------------------------------------------
apt_dir=$deps/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: > "$apt_dir/sources.list"
# deb-src twins of the system's own entries (same mirrors, suites and keys).
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -E 's/^Types:.*$/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >> "$apt_dir/sources.list"
done

apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache")
# As root apt would hand the downloads to the _apt user, who cannot write into our folder.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o "APT::Sandbox::User=root")

# Fetches and unpacks source package $1 into $src/$2. Tries the newest version first and falls back
# to older ones: a mirror does not always carry the files of every version it lists.
fetch_source() {
    local package=$1 name=$2 version work
    [ -d "$src/$name" ] && return 0
    for version in $(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        work=$src/.fetch-$name
        rm -rf "$work"
        mkdir -p "$work"
        if (cd "$work" && apt-get -q "${apt_opts[@]}" source "$package=$version"); then
            # Unpacked folders carry the upstream version: give them a stable name.
            mv "$work/$(cd "$work" && ls -d "$package"-*/ | head -n 1)" "$src/$name"
            echo "$package $version" > "$src/$name.version"
            rm -rf "$work"
            return 0
        fi
        echo "build-deps: $package $version could not be fetched, trying an older version" >&2
    done
    echo "build-deps: no source of $package could be fetched" >&2
    return 1
}

src=$deps/src
mkdir -p "$src"
if [ ! -d "$src/libpng" ] || [ ! -d "$src/libjpeg" ]; then
    apt-get -q "${apt_opts[@]}" update
    fetch_source libpng1.6 libpng
    fetch_source libjpeg-turbo libjpeg
fi

# --- Cross builds -----------------------------------------------------------------------------
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

rm -rf "$deps/build-png" "$deps/build-jpeg"
cmake -S "$src/libpng" -B "$deps/build-png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON > "$deps/build-png.log"
cmake --build "$deps/build-png" -j "$jobs" >> "$deps/build-png.log"
cmake --install "$deps/build-png" >> "$deps/build-png.log"

# SIMD needs nasm and buys nothing for the few images the product decodes.
cmake -S "$src/libjpeg" -B "$deps/build-jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF \
    -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib > "$deps/build-jpeg.log"
cmake --build "$deps/build-jpeg" -j "$jobs" >> "$deps/build-jpeg.log"
cmake --install "$deps/build-jpeg" >> "$deps/build-jpeg.log"
# JUCE defines JPEG_INTERNALS before including jpeglib.h, which then wants the internal header too.
cp "$src/libjpeg/jpegint.h" "$prefix/include/"

for lib in libpng16.a libjpeg.a; do
    [ -f "$prefix/lib/$lib" ] || { echo "build-deps: $prefix/lib/$lib is missing" >&2; exit 1; }
done
touch "$prefix/.complete"
echo "Windows image libraries built in $prefix ($(( $(date +%s) - start )) s)"
