#!/usr/bin/env bash
# Cross-builds the third-party libraries Heslovna needs on Windows as static
# libraries (x86_64-w64-mingw32) from Debian's own source packages.
#
#   scripts/windows/build-third-party.sh PREFIX
#
# The sources are fetched with `apt-get source --download-only` and checked
# against scripts/windows/third-party.sha256 before anything is unpacked.
# Where Debian's patch tarball is listed there, Debian's patches (security
# fixes among them) are applied with dpkg-source; otherwise the upstream
# tarball is used as it is. Everything lands in PREFIX; the caller keys that
# folder by this script, the sums and the toolchain, and reuses it.
set -euo pipefail

prefix=${1:?usage: build-third-party.sh PREFIX}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
sums=$here/third-party.sha256
cache=$(dirname "$prefix")
sources=$cache/sources
work=$prefix.work
jobs=${HESLOVNA_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake"
           -DCMAKE_PROJECT_INCLUDE="$repo/cmake/StaticLibrariesOnly.cmake"
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
           -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF)

# Source package, Debian version, tarball to unpack (orig alone, or the .dsc
# when Debian's patches are applied).
packages=(
  "libpng1.6 1.6.39-2+deb12u5 libpng1.6_1.6.39-2+deb12u5.dsc"
  "freetype 2.12.1+dfsg-5+deb12u4 freetype_2.12.1+dfsg-5+deb12u4.dsc"
  "libidn 1.41-1 libidn_1.41.orig.tar.gz"
  "libunistring 1.0-2 libunistring_1.0.orig.tar.xz"
  "openssl 3.0.22-1~deb12u2 openssl_3.0.22.orig.tar.gz"
  "libpodofo 0.9.8+dfsg-3 libpodofo_0.9.8+dfsg.orig.tar.xz"
  "wxwidgets3.2 3.2.2+dfsg-2 wxwidgets3.2_3.2.2+dfsg-2.dsc"
  "googletest 1.12.1-0.2 googletest_1.12.1-0.2.dsc"
)

log() { printf '\n=== %s: %s\n' "$(date -u +%H:%M:%S)" "$*"; }

ensure_deb_src() {
  if apt-cache showsrc libpodofo 2>/dev/null | grep -q '^Package:'; then return; fi
  log "adding deb-src entries for the configured Debian suites"
  local out=/etc/apt/sources.list.d/heslovna-deb-src.sources
  : >"$out"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$out" ] && continue
    grep -q 'debian' "$f" || continue
    awk 'BEGIN{RS=""; ORS="\n\n"} /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' "$f" >>"$out"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb [^#]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      >/etc/apt/sources.list.d/heslovna-deb-src.list || true
  fi
  apt-get update
}

fetch() {
  mkdir -p "$sources"
  cd "$sources"
  if sha256sum --quiet -c "$sums" 2>/dev/null; then return; fi
  ensure_deb_src
  local entry pkg ver
  for entry in "${packages[@]}"; do
    read -r pkg ver _ <<<"$entry"
    # Debian's patch tarballs are not on every mirror; the sums decide what
    # is needed, so a missing optional file is not an error here.
    apt-get source --download-only "$pkg=$ver" || true
  done
  if ! sha256sum --quiet -c "$sums"; then
    echo "The third-party sources above are missing or differ from $sums." >&2
    echo "If Debian has moved on, update the versions in $0 and the sums." >&2
    exit 1
  fi
}

unpack() { # unpack FILE -> prints the source folder
  local file=$1 dest
  dest=$work/src/${file%%_*}
  rm -rf "$dest"
  mkdir -p "$work/src"
  case $file in
    *.dsc) dpkg-source --no-check -x "$sources/$file" "$dest" >&2 ;;
    *.tar.*) mkdir -p "$dest" && tar -xf "$sources/$file" -C "$dest" --strip-components=1 ;;
  esac
  echo "$dest"
}

source_of() { # source_of PACKAGE
  local entry pkg file
  for entry in "${packages[@]}"; do
    read -r pkg _ file <<<"$entry"
    [ "$pkg" = "$1" ] && { unpack "$file"; return; }
  done
  return 1
}

cmake_build() { # cmake_build SRC BUILD [options...]
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G "Unix Makefiles" "${toolchain[@]}" "$@"
  cmake --build "$build" -j"$jobs"
  cmake --install "$build"
}

export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
export WINDRES=$host-windres RC=$host-windres
export CFLAGS="-O2" CXXFLAGS="-O2"
export CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
# Never let a configure script see the build machine's libraries.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=

autotools_build() { # autotools_build SRC [configure options...]
  local src=$1
  shift
  (cd "$src" && ./configure --host=$host --build="$(gcc -dumpmachine)" --prefix="$prefix" \
     --disable-shared "$@")
}

# A step that finished leaves a stamp, so an interrupted build resumes.
step() { # step NAME: true when NAME still has to be built
  if [ -e "$prefix/.built-$1" ]; then return 1; fi
  log "$1"
}
done_step() { touch "$prefix/.built-$1"; }

fetch
mkdir -p "$work" "$prefix"

if step libpng; then
  src=$(source_of libpng1.6)
  cmake_build "$src" "$work/b-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
  done_step libpng
fi

if step freetype; then
  # FreeType (against the system zlib: its own copy clashes with libz.a)
  src=$(source_of freetype)
  cmake_build "$src" "$work/b-freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  done_step freetype
fi

if step libidn; then
  src=$(source_of libidn)
  autotools_build "$src" --disable-nls --disable-doc --disable-java --disable-csharp --without-libiconv-prefix
  # The library and the portability code it needs, not the tools.
  make -C "$src/lib/gl" -j"$jobs"
  make -C "$src/lib" -j"$jobs"
  make -C "$src/lib" install
  done_step libidn
fi

if step libunistring; then
  src=$(source_of libunistring)
  autotools_build "$src" --without-libiconv-prefix
  make -C "$src/lib" -j"$jobs"
  make -C "$src/lib" install
  done_step libunistring
fi

if step openssl; then
  src=$(source_of openssl)
  # no-module builds the legacy provider (RC4 for old files) into libcrypto.
  # Configuration, engines and modules are looked up only under the
  # program's own folder in Program Files, never under a path of this build
  # machine, which any Windows user could create.
  winssl="C:/Program Files/Heslovna/ssl"
  (cd "$src" && CC=gcc-posix AR=ar RANLIB=ranlib ./Configure mingw64 no-shared no-module no-tests \
     --cross-compile-prefix=$host- --prefix="$prefix" --libdir=lib --openssldir="$winssl")
  # Configure takes a path with a drive letter for a relative one and puts
  # the prefix before it; the paths compiled in are therefore given here.
  winpaths=(OPENSSLDIR="$winssl" ENGINESDIR="$winssl/engines" MODULESDIR="$winssl/modules")
  make -C "$src" -j"$jobs" build_libs "${winpaths[@]}"
  make -C "$src" install_dev "${winpaths[@]}"
  done_step openssl
fi

if step podofo; then
  src=$(source_of libpodofo)
  # Its OpenSSL 1.1 probe links without the library path and fails silently;
  # its FreeType module looks in fixed folders only.
  cmake_build "$src" "$work/b-podofo" -DPODOFO_BUILD_STATIC=ON -DPODOFO_BUILD_SHARED=OFF \
    -DPODOFO_BUILD_LIB_ONLY=ON -DPODOFO_HAVE_OPENSSL_1_1=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_LIBJPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON -DCMAKE_DISABLE_FIND_PACKAGE_LUA=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_CppUnit=ON \
    -DFREETYPE_INCLUDE_DIR_FT2BUILD="$prefix/include/freetype2" \
    -DFREETYPE_INCLUDE_DIR_FTHEADER="$prefix/include/freetype2"
  done_step podofo
fi

if step googletest; then
  src=$(source_of googletest)
  cmake_build "$src" "$work/b-gtest" -Dgtest_force_shared_crt=OFF -DINSTALL_GTEST=ON
  done_step googletest
fi

if step wxwidgets; then
  src=$(source_of wxwidgets3.2)
  autotools_build "$src" --with-msw --enable-unicode \
    --with-libpng=sys --with-zlib=sys --without-libjpeg --without-libtiff --without-expat \
    --without-regex --without-opengl --without-liblzma --without-libcurl \
    --disable-html --disable-htmlhelp --disable-mshtmlhelp --disable-help --disable-xrc \
    --disable-aui --disable-ribbon --disable-propgrid --disable-stc --disable-richtext \
    --disable-webview --disable-mediactrl --disable-sound --disable-sockets \
    --disable-webrequest --disable-printarch
  make -C "$src" -j"$jobs"
  make -C "$src" install

  done_step wxwidgets
fi

rm -rf "$work"
log "third-party libraries ready in $prefix"
