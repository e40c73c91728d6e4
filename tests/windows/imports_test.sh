#!/usr/bin/env bash
# The Windows programs may import only DLLs that come with Windows itself.
#   imports_test.sh PROGRAM.exe...
set -u
allowed='^(kernel32|user32|gdi32|comdlg32|comctl32|advapi32|shell32|shlwapi|ole32|oleaut32|oleacc|uuid|uxtheme|version|winspool\.drv|winmm|imm32|msimg32|rpcrt4|ws2_32|crypt32|bcrypt|normaliz|msvcrt)(\.dll)?$'
failed=0
for exe in "$@"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$imports" ] || { echo "FAIL: no imports read from $exe"; failed=1; continue; }
  while read -r dll; do
    if ! [[ $dll =~ $allowed ]]; then
      echo "FAIL: $(basename "$exe") imports $dll"
      failed=1
    fi
  done <<<"$imports"
  echo "$(basename "$exe"): $(echo $imports)"
done
[ $failed -eq 0 ] && echo "passed"
exit $failed
