#!/usr/bin/env bash
# PoDoFo 0.9.8 built with ThreadSanitizer for the batch tests of
# ./test.sh --sanitize: Debian's library is not instrumented, so a race
# inside it would go unseen. Built once from Debian's source into a cache
# outside the checkout (HESLOVNA_TSAN_CACHE, default /var/cache/heslovna-tsan),
# in a folder keyed by this script and the compiler; prints that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=libpodofo_0.9.8+dfsg.orig.tar.xz
sum=1c827b14d52b95a636ca756804a6c1b971cd0c664144f7ab9e56f36c221dabc1
key=$( (cat scripts/build-podofo-tsan.sh; g++ --version) | sha256sum | cut -c1-16)
cache=${HESLOVNA_TSAN_CACHE:-/var/cache/heslovna-tsan}
prefix=$cache/podofo-$key
if [ -e "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo mkdir -p "$cache"
[ -w "$cache" ] || $sudo chown "$(id -u):$(id -g)" "$cache"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The Windows build keeps the same tarball; otherwise Debian's source.
source=${HESLOVNA_WINDOWS_CACHE:-/var/cache/heslovna-windows}/sources/$tarball
if [ ! -e "$source" ]; then
  (cd "$work" && apt-get source --download-only "libpodofo=0.9.8+dfsg-3" >&2)
  source=$work/$tarball
fi
echo "$sum  $source" | sha256sum --quiet -c - >&2
tar -xf "$source" -C "$work"
flags="-fsanitize=thread -g -O1"
cmake -S "$work"/podofo-0.9.8 -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DPODOFO_BUILD_SHARED=ON -DPODOFO_BUILD_STATIC=OFF \
  -DPODOFO_BUILD_LIB_ONLY=ON -DPODOFO_HAVE_OPENSSL_1_1=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_LIBJPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_LUA=ON -DCMAKE_DISABLE_FIND_PACKAGE_CppUnit=ON >&2
cmake --build "$work/build" -j"$(nproc)" >&2
cmake --install "$work/build" >&2
touch "$prefix/.complete"
echo "$prefix"
