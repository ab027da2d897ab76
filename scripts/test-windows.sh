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
# The Linux converter the Windows one is compared with, built apart from the native suites.
cmake -S . -B build-win/linux -DSTAVORA_TESTS=OFF >/dev/null
cmake --build build-win/linux -j"$jobs" --target stavora

echo "== Wine prefix and display"
wine_dir=$root/build-win/wine
# Wine maps file names to Unix ones in the locale's character set, so the Japanese locale must
# exist (as UTF-8) for pictures with Japanese names to be found. Built here, not installed.
export LOCPATH=$wine_dir/locale
if [ ! -e "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ]; then
  mkdir -p "$LOCPATH"
  localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8"
fi
export LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=$wine_dir/prefix HOME=$wine_dir/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share

display=
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$wine_dir.xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

# A fresh prefix every time: nothing of an earlier run (or of another locale) carries over.
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$HOME"
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1
wineserver -w
# The About dialog asks for "ＭＳ Ｐゴシック"; the IPA fonts stand in for the system's own.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ ゴシック' /d IPAGothic /f >/dev/null 2>&1
wineserver -w
echo "prefix ready after $(($(date +%s) - started)) s"

for dir in build-win build-win64; do
  echo "== Windows suites under Wine ($dir)"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done

echo "== the same route files through the Linux and the Windows converter"
python3 tests/win/compare_conversions.py build-win/compare build-win/linux/bin/stavora \
  build-win/bin/stavora.exe build-win64/bin/stavora.exe

echo "== end to end, from outside the program"
tests/win/end_to_end.sh build-win/bin/StavoraDesktop.exe build-win/linux/bin/stavora \
  build-win/e2e build-win/screenshots
echo "screenshots in build-win/screenshots"

echo "== Windows tests passed in $(($(date +%s) - started)) s"
