#!/usr/bin/env bash
# Installs what building, running and testing Heslovna needs on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libpodofo-dev libssl-dev libidn-dev libunistring-dev
  libgtest-dev
  # test oracles and the headless display for GUI tests
  xvfb xauth xdotool qpdf poppler-utils mupdf-tools python3
  # validators for the desktop entry and AppStream data, and the packager
  desktop-file-utils appstream dpkg-dev
)
if [ "${1:-}" = "--run-only" ]; then
  packages=(build-essential cmake pkg-config libwxgtk3.2-dev libpodofo-dev libssl-dev libidn-dev libunistring-dev)
fi
if [ "${1:-}" = "--windows" ]; then
  packages=(
    # the cross-compiler (posix threads: std::mutex), zlib for it, and what
    # fetching, unpacking and building the third-party sources takes
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    cmake make perl python3 dpkg-dev xz-utils
    # packaging: the installer and the portable zip
    nsis zip
    # running and judging the Windows programs: Wine headless, a Czech locale
    wine wine64 fonts-wine xvfb xauth xdotool imagemagick locales qpdf poppler-utils
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
