#!/usr/bin/env bash
# Installs what building, running and testing Heslovna needs on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libpodofo-dev libssl-dev libidn-dev libunistring-dev
  # the toolkit's Czech button labels
  wx3.2-i18n
  libgtest-dev
  # test oracles and the headless display for GUI tests; GTK's headers let
  # the GUI tests read the buttons GTK draws, locales builds the Czech and
  # English locales they run under, openssl and python3-cryptography sign
  # the signed test documents
  xvfb xauth xdotool qpdf poppler-utils mupdf-tools python3 python3-cryptography strace
  # a window manager for the GUI tests about focus and stacking
  openbox x11-utils
  python3-pikepdf ghostscript
  # what a screen reader is told, asked over AT-SPI on a session bus
  python3-pyatspi at-spi2-core dbus-daemon
  libgtk-3-dev locales openssl
  # FAT, exFAT and NTFS through FUSE for the removable-media test
  dosfstools fusefat exfatprogs exfat-fuse ntfs-3g
  # validators for the desktop entry and AppStream data, and the packager
  desktop-file-utils appstream dpkg-dev
  # renders and checks the manual pages
  man-db
  # the .deb against Debian's policy, and the hardening of its programs
  lintian devscripts
)
if [ "${1:-}" = "--run-only" ]; then
  packages=(build-essential cmake pkg-config libwxgtk3.2-dev libpodofo-dev libssl-dev libidn-dev libunistring-dev
            wx3.2-i18n)
fi
if [ "${1:-}" = "--windows" ]; then
  packages=(
    # the cross-compiler (posix threads: std::mutex), zlib for it, and what
    # fetching, unpacking and building the third-party sources takes
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    cmake make perl python3 dpkg-dev xz-utils
    # packaging: the installer and the portable zip, the toolkit's Czech
    # catalogue shipped in both
    nsis zip wx3.2-i18n
    # running and judging the Windows programs: Wine headless, a Czech locale
    wine wine64 fonts-wine xvfb xauth xdotool imagemagick locales qpdf poppler-utils
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# pdf.js (Firefox's reader) for the reader tests, kept outside the clone and
# keyed by its version; without npm or the registry its checks are skipped.
pdfjs_version=4.9.155
pdfjs_dir=/var/cache/heslovna-pdfjs-$pdfjs_version
if [ "${1:-}" != "--run-only" ] && [ ! -d "$pdfjs_dir/node_modules/pdfjs-dist" ] && command -v npm > /dev/null; then
  $sudo mkdir -p "$pdfjs_dir"
  (cd "$pdfjs_dir" && $sudo npm install --no-save --no-audit --no-fund "pdfjs-dist@$pdfjs_version" > /dev/null 2>&1) ||
    echo "pdf.js could not be installed; the reader tests skip it" >&2
fi
