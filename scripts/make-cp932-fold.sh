#!/usr/bin/env bash
# Regenerates cp932/fold_table.inc: builds cp932/tools/make_fold_table.cpp with mingw-w64 and
# runs it under Wine (a private prefix in build-fold/wine), which sends every code page 932
# double-byte code through Unicode and back and lists those that come back as another code.
# The table is what the portable profile reader folds a route file's text with, so that it reads
# what kernel32 reads. Run again after a change of Wine, and commit the table if it changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh windows
mkdir -p build-fold
i686-w64-mingw32-g++-posix -std=c++17 -O1 -Wall -Wextra -static \
  -o build-fold/make_fold_table.exe cp932/tools/make_fold_table.cpp

. scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start "$root/build-fold/wine"
wine build-fold/make_fold_table.exe build-fold/rows.inc
{ head -n 4 build-fold/rows.inc; echo "// Measured with $(wine --version)."; tail -n +5 build-fold/rows.inc; } \
  >cp932/fold_table.inc
git --no-pager diff --stat -- cp932/fold_table.inc || true
