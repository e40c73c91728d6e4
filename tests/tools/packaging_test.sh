#!/usr/bin/env bash
# Validates the desktop entry and AppStream data, builds the Debian package
# and checks what it holds and depends on, that lintian finds nothing wrong
# with it and that its programs are built with Debian's hardening flags.
# Usage: packaging_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
passes=0
failures=0
check() {
  if "$@"; then echo "ok   $*"; passes=$((passes + 1)); else echo "FAIL $*"; failures=$((failures + 1)); fi
}

check desktop-file-validate "$source_dir/data/cz.heslovna.Heslovna.desktop"
check appstreamcli validate --no-net "$source_dir/data/cz.heslovna.Heslovna.metainfo.xml"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/heslovna_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/heslovna ./usr/bin/heslovna-cli \
            ./usr/share/applications/cz.heslovna.Heslovna.desktop \
            ./usr/share/metainfo/cz.heslovna.Heslovna.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/cz.heslovna.Heslovna.svg \
            ./usr/share/icons/hicolor/48x48/apps/cz.heslovna.Heslovna.png \
            ./usr/share/man/man1/heslovna-cli.1.gz ./usr/share/man/man1/heslovna.1.gz \
            ./usr/share/doc/heslovna/copyright ./usr/share/doc/heslovna/changelog.gz; do
  check grep -q " $path\$" <<< "$contents"
done
# The manual page: clean for groff, and naming every option the tool's own
# help names.
dpkg-deb -x "$deb" "$work/root"
for manual in "$work"/root/usr/share/man/man1/heslovna.1.gz "$work"/root/usr/share/man/man1/heslovna-cli.1.gz; do
  check test -z "$(zcat "$manual" | groff -k -man -Tutf8 -ww -z 2>&1)"
done
manual=$work/root/usr/share/man/man1/heslovna-cli.1.gz
shown=$(MANWIDTH=200 man -l "$manual" 2>/dev/null | col -b)
for option in $("$build_dir/heslovna-cli" --help | grep -o -e ' --[a-z0-9-]*' -e ' -h,' | sort -u); do
  check grep -q -e "${option%,}" <<< "$shown"
done

depends=$(dpkg-deb -f "$deb" Depends)
for library in libwxgtk3.2 libpodofo0.9.8 libssl3 libidn12 wx3.2-i18n; do
  check grep -q "$library" <<< "$depends"
done
# Debian's policy as lintian checks it: no error and no warning.
lintian_said=$(lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$lintian_said" ] || echo "$lintian_said"
check test -z "$lintian_said"

# Hardening: what hardening-check reads from the packaged (stripped)
# programs. Its control-flow check wants the IBT/SHSTK note, which no
# Debian 12 program has (glibc's start files lack it, so the linker drops
# it; qpdf shows the same): -fcf-protection and -fstack-clash-protection
# are read instead from the compiler switches recorded in the unstripped
# programs (every C++ unit in them), and from main beginning with endbr64.
for program in heslovna heslovna-cli; do
  check hardening-check --nocfprotection "$work/root/usr/bin/$program"
  producers=$(readelf --debug-dump=info "$build_dir/$program" 2>/dev/null | sed -n 's/.*DW_AT_producer.*: GNU C++/GNU C++/p' | sort -u)
  check test -n "$producers"
  for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
    check test -z "$(grep -v -e " $flag" <<< "$producers")"
  done
  check grep -q -m1 endbr64 <(objdump -d --disassemble=main "$build_dir/$program" | sed -n '/<main>:/,+2p')
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
