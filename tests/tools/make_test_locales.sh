#!/usr/bin/env bash
# Builds the Czech and English UTF-8 locales the GUI tests run under into a
# folder of their own (used through LOCPATH), leaving the system's locale
# set-up untouched. Needs Debian's locales package.
# Usage: make_test_locales.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
for locale in cs_CZ en_US; do
  # localedef exits with 1 for mere warnings; the result is what counts.
  localedef -c -i "$locale" -f UTF-8 "$folder/$locale.UTF-8" || true
  [ -f "$folder/$locale.UTF-8/LC_CTYPE" ] || { echo "could not build $locale.UTF-8"; exit 1; }
done
echo "locales in $folder"
