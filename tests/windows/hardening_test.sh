#!/usr/bin/env bash
# The Windows programs as the build hardens them: address randomisation
# (64-bit), non-executable data and the stack protector linked in (libssp).
#   hardening_test.sh PROGRAM.exe...
set -u
failed=0
for exe in "$@"; do
  header=$(x86_64-w64-mingw32-objdump -p "$exe")
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$flag\$" <<< "$header" || { echo "FAIL: $(basename "$exe") lacks $flag"; failed=1; }
  done
  x86_64-w64-mingw32-nm "$exe" | grep -q ' T __stack_chk_fail$' ||
    { echo "FAIL: $(basename "$exe") has no stack protector"; failed=1; }
done
[ $failed -eq 0 ] && echo "passed"
exit $failed
