#!/usr/bin/env bash
# Builds Heslovna for 64-bit Windows on Debian 12 (as root or with sudo) and
# packages it:
#   build-windows/heslovna.exe, build-windows/heslovna-cli.exe, test programs
#   dist/heslovna-<version>-windows-x64.zip   portable: both programs
#   dist/heslovna-<version>-setup.exe         installer (NSIS, Czech)
#
# The third-party libraries are cross-built once from Debian's sources into
# a cache outside the checkout (HESLOVNA_WINDOWS_CACHE, default
# /var/cache/heslovna-windows), in a folder keyed by their versions and the
# scripts that build them, and reused from there.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
jobs=${HESLOVNA_JOBS:-$(nproc)}

scripts/install-deps.sh --windows

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# Wine takes its locale (Czech: ANSI code page 1250) from the system's.
if ! locale -a 2>/dev/null | grep -qi '^cs_CZ\.utf-\?8$'; then
  echo "cs_CZ.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi

# Anything that changes what the libraries are built from changes the key.
key=$( (cat scripts/windows/build-third-party.sh scripts/windows/third-party.sha256 \
            cmake/mingw-w64-x86_64.cmake cmake/StaticLibrariesOnly.cmake
        x86_64-w64-mingw32-g++-posix --version) | sha256sum | cut -c1-16)
cache=${HESLOVNA_WINDOWS_CACHE:-/var/cache/heslovna-windows}
prefix=$cache/$key
if [ ! -e "$prefix/.complete" ]; then
  $sudo mkdir -p "$cache"
  [ -w "$cache" ] || $sudo chown "$(id -u):$(id -g)" "$cache"
  start=$(date +%s)
  HESLOVNA_JOBS=$jobs scripts/windows/build-third-party.sh "$prefix"
  touch "$prefix/.complete"
  echo "third-party libraries built in $(( $(date +%s) - start )) s"
else
  echo "third-party libraries: reusing $prefix"
fi

# Only the cross-built libraries' pkg-config files, never the build machine's.
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
cmake -S . -B build-windows -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PROJECT_INCLUDE="$repo/cmake/StaticLibrariesOnly.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" \
  -DwxWidgets_CONFIG_EXECUTABLE="$prefix/bin/wx-config" -DwxWidgets_USE_STATIC=ON \
  -DCMAKE_BUILD_TYPE=Release -DHESLOVNA_WERROR=ON -DHESLOVNA_BUILD_TESTS=ON
cmake --build build-windows -j"$jobs"

scripts/windows/package.sh build-windows dist
