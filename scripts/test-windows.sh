#!/usr/bin/env bash
# The Windows part of the tests, from a fresh machine: cross-builds the program and the
# converter for i686 (build-win, with the full-store check) and x86_64 (build-win64), creates a
# fresh Wine prefix in a Japanese locale with its own Xvfb, then runs under Wine the Windows
# suites of both builds, the Linux-against-Windows conversion comparison and the end-to-end run,
# keeping screenshots in build-win/screenshots. Idempotent; stops Xvfb and Wine when done, also
# after a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
started=$(date +%s)

scripts/install-deps.sh windows

echo "== Windows cross builds"
for arch in i686:build-win x86_64:build-win64; do
  dir=${arch#*:}
  # The 32-bit build's suite also holds the full-store check: 100 typical lines and 100 lines of
  # 255 stations must fit its address space (bench/store_limit_check.cpp, about 2 minutes).
  full_store=OFF
  [ "$dir" = build-win ] && full_store=ON
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-${arch%%:*}.cmake" \
    -DSTAVORA_BENCH_WINE="$full_store" >/dev/null
  cmake --build "$dir" -j"$jobs"
done
# The Linux converter the Windows one is compared with: the native Debug tree's, which
# scripts/test.sh has built by then (alone, only the converter is built there).
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-debug -j"$jobs" --target stavora

echo "== Wine prefix and display"
. scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start "$root/build-win/wine"
# One wineserver for every suite below, not one booted for each program.
wine_env_keep_server
echo "prefix ready after $(($(date +%s) - started)) s"

for dir in build-win build-win64; do
  echo "== Windows suites under Wine ($dir)"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done

echo "== the same route files through the Linux and the Windows converter"
python3 tests/win/compare_conversions.py build-win/compare build-debug/bin/stavora \
  build-win/bin/stavora.exe build-win64/bin/stavora.exe

echo "== end to end, from outside the program"
tests/win/end_to_end.sh build-win/bin/StavoraDesktop.exe build-debug/bin/stavora \
  build-win/e2e build-win/screenshots
echo "screenshots in build-win/screenshots"

echo "== Windows tests passed in $(($(date +%s) - started)) s"
