#!/usr/bin/env bash
# Builds (Release) and runs the benchmarks: the native one (Google Benchmark), then the Windows
# drivers under Wine over the same route files, then the 32-bit full-store check; prints the
# results as markdown tables. Not part of the tests. Takes several minutes, most of it in
# kernel32's profile functions under Wine.
#   scripts/bench.sh [--quick]      --quick: 10 lines in the full store, no full-store check
# Environment: STAVORA_BENCH_DIR (where the bundles go; default a fresh folder under /tmp,
# removed at the end), STAVORA_BENCH_NO_WINE=1 (native only).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
quick=0
[ "${1:-}" = "--quick" ] && quick=1

results="$root/build-bench/results"
mkdir -p "$results"
bundles="${STAVORA_BENCH_DIR:-}"
remove_bundles=0
if [ -z "$bundles" ]; then
  bundles=$(mktemp -d /tmp/stavora-bench-XXXXXX)
  remove_bundles=1
fi

. scripts/wine-env.sh
cleanup() {
  wine_env_stop
  if [ "$remove_bundles" = 1 ]; then rm -rf "$bundles"; fi
}
trap cleanup EXIT

# Google Benchmark and the compilers; with the Windows drivers also mingw-w64, Wine and Xvfb.
if [ "${STAVORA_BENCH_NO_WINE:-0}" = 1 ]; then
  scripts/install-deps.sh native
else
  scripts/install-deps.sh windows
fi

echo "== native build (Release)" >&2
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSTAVORA_TESTS=OFF >/dev/null
cmake --build build-bench -j"$jobs" --target stavora_bench gtfs_bench >/dev/null

store_lines=100
[ "$quick" = 1 ] && store_lines=10
echo "== native benchmark (bundles in $bundles)" >&2
build-bench/bin/stavora_bench --bundles="$bundles" --store_lines="$store_lines" \
  --benchmark_out="$results/native.json" --benchmark_out_format=json >&2
echo "== stavora gtfs against reading its stop times (a generated feed of 5 million rows)" >&2
build-bench/bin/gtfs_bench --benchmark_out="$results/gtfs.json" --benchmark_out_format=json >&2

: >"$results/wine-portable.jsonl"
: >"$results/wine-kernel32.jsonl"
: >"$results/store-limit.txt"
if [ "${STAVORA_BENCH_NO_WINE:-0}" != 1 ]; then
  echo "== Windows build (i686, Release)" >&2
  cmake -S . -B build-bench-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DSTAVORA_TESTS=OFF -DSTAVORA_BENCH_WINE=ON >/dev/null
  cmake --build build-bench-win -j"$jobs" \
    --target wine_driver wine_driver_portable store_limit_check >/dev/null

  # A private Wine prefix created under the Japanese locale, and a private X display.
  echo "== creating the Wine prefix" >&2
  wine_env_start "$root/build-bench-win/wine"
  wine_env_keep_server

  win_bundles="Z:$(echo "$bundles" | tr / '\\')"
  echo "== Windows driver, portable profile reader" >&2
  wine build-bench-win/bin/wine_driver_portable.exe --bundles="$win_bundles" --seconds=2 \
    2>/dev/null | tr -d '\r' | tee "$results/wine-portable.jsonl" >&2
  echo "== Windows driver, kernel32 profile functions" >&2
  wine build-bench-win/bin/wine_driver.exe --bundles="$win_bundles" --seconds=1 --runs=2 \
    2>/dev/null | tr -d '\r' | tee "$results/wine-kernel32.jsonl" >&2
  if [ "$quick" = 0 ]; then
    echo "== 32-bit full-store check (100 typical lines, then 100 of 255 stations)" >&2
    wine build-bench-win/bin/store_limit_check.exe --bundles="$win_bundles" 2>/dev/null |
      tr -d '\r' | tee "$results/store-limit.txt" >&2
  fi
fi

python3 bench/make_table.py "$results/native.json" "$results/wine-portable.jsonl" \
  "$results/wine-kernel32.jsonl" "$results/store-limit.txt" | tee "$results/table.md"
