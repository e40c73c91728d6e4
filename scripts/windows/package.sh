#!/usr/bin/env bash
# Packages a Windows build: the portable zip and the installer.
#   scripts/windows/package.sh BUILD_DIR DIST_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
dist=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }

stage=$build/package/heslovna-$version
rm -rf "$build/package"
mkdir -p "$stage" "$dist"
for exe in heslovna heslovna-cli; do
  x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "$build/$exe.exe"
done
# Texts with Windows line ends, the read-me with a byte order mark so that
# every Notepad reads it as UTF-8.
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
{ printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$version/" -e 's/$/\r/' data/windows/CTIMNE.txt; } >"$stage/CTIMNE.txt"

# The toolkit's Czech catalogue (Debian's, built from the same wxWidgets
# sources): captions such as "Zpráva" and the file dialog's filter.
catalogue=/usr/share/locale/cs/LC_MESSAGES/wxstd-3.2.mo
[ -f "$catalogue" ] || { echo "no $catalogue: install wx3.2-i18n" >&2; exit 1; }
mkdir -p "$stage/cs"
cp "$catalogue" "$stage/cs/wxstd.mo"

zip=$dist/heslovna-$version-windows-x64.zip
rm -f "$zip"
(cd "$build/package" && TZ=UTC zip -X -q -r "$OLDPWD/$zip" "heslovna-$version")

cp "$build/app/heslovna-resources/heslovna.ico" "$build/package/heslovna.ico"
setup=$dist/heslovna-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$(realpath "$stage")" \
  -DICON="$(realpath "$build/package/heslovna.ico")" -DOUTFILE="$(realpath -m "$setup")" data/windows/heslovna.nsi
echo "packaged: $zip $setup"
